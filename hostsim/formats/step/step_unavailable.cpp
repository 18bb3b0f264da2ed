// The STEP reader of a build without Open CASCADE (the Windows builds: no
// build of it for mingw-w64 ships): it says so.
#include "formats/step/step_part.h"

namespace hostsim {

bool step_available() { return false; }

std::optional<step_part> load_step(const std::string &file, std::optional<double>, std::string *error,
                                   const std::function<void(const std::string &)> &)
{
    *error = file + ": this build of hostsim reads no STEP models: it was built without Open CASCADE "
                    "(as the Windows builds are); JSON parts and DXF drawings work as ever";
    return std::nullopt;
}

}  // namespace hostsim
