// The drawing's sections: read in turn, and a drawing that does not end as one refused.
#include "dxf_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dxf_fixtures;

TEST(dxf_sections, a_drawing_cut_off_or_not_ascii_is_refused)
{
    const std::string header = entities_start();
    expect_refused({
        {"a section cut off", header + pairs("0 LINE\n10 1\n"), "d.dxf:1: the ENTITIES section is cut off"},
        {"no EOF", header + pairs("0 ENDSEC\n"), "d.dxf:7: the drawing ends without EOF"},
        {"an empty file", "", "d.dxf:1: the drawing ends without EOF"},
        {"binary DXF", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x00\x00",
         "d.dxf: a binary DXF file: only ASCII DXF is read"},
    });
}

}  // namespace
