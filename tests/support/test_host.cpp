#include "test_host.h"

#include <algorithm>

namespace test_support {

standin::part_object make_object(tag_t tag, standin::object_kind kind, std::vector<point3> points)
{
    standin::part_object object;
    object.tag = tag;
    object.kind = kind;
    object.points = std::move(points);
    return object;
}

standin::part_object make_line(tag_t tag, point3 start, point3 end)
{
    return make_object(tag, standin::object_kind::line, {start, end});
}

open_api::open_api(standin::host &h) : host_(h), attach_(h) { host_.initialize(); }

open_api::~open_api() { host_.terminate(); }

void expect_nothing_outstanding(const standin::host &h)
{
    EXPECT_EQ(h.outstanding_allocations(), 0u) << "host arrays not released";
    EXPECT_EQ(h.outstanding_lists(), 0u) << "object lists not deleted";
    EXPECT_TRUE(h.highlighted().empty()) << "objects left highlighted";
    EXPECT_TRUE(h.misuse().empty()) << "misuse: " << (h.misuse().empty() ? "" : h.misuse()[0]);
}

std::vector<std::string> trace_names(const standin::host &h, std::initializer_list<operation> skip)
{
    std::vector<std::string> names;
    for (const standin::trace_entry &entry : h.trace()) {
        if (std::find(skip.begin(), skip.end(), entry.op) != skip.end()) continue;
        names.emplace_back(standin::operation_name(entry.op));
    }
    return names;
}

}  // namespace test_support
