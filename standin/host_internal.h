// host_internal.h -- what the stand-in host's own files share and no caller sees.
#ifndef STANDIN_HOST_INTERNAL_H
#define STANDIN_HOST_INTERNAL_H

#include "standin_host.h"

#include <vector>

namespace standin {
// The attached host, read by every entry point: the host API has no context
// argument. attached_host() gives it to callers outside the library.
extern host *current_host;
}  // namespace standin

// An object list handed out by UF_MODL_create_list.
struct UF_list_s {
    std::vector<tag_t> items;
};

namespace standin::fixed {

// The values that the host contract fixes, written out as the host defines
// them rather than taken from uf_host.h: a wrong constant in that header is
// then caught, not copied. The checks are in contract.cpp.
constexpr int syslog_flag = 0;
constexpr int message_flag = 1;
constexpr int mask_action_clear_and_enable_specific = 3;
constexpr int scope_any_in_assembly = 3;
constexpr int mask_count = 5;
constexpr UF_UI_mask_t mask_entries[mask_count] = {
    {70, 0, 1}, {3, 0, 0}, {5, 0, 0}, {6, 0, 0}, {9, 0, 0}};
constexpr const char *select_prompt = "Select curves or edges to join.";
constexpr int highlight_off = 0;
constexpr const char *entry_text = "Entry value";
constexpr int entry_item_count = 1;
// The one item text, all of its 16 characters: "Tolerance" and the rest zero.
constexpr char entry_item[16] = "Tolerance";
constexpr int undo_visibility = 0;
constexpr const char *undo_mark_name = "Join Curve";
constexpr int join_type = 2;

}  // namespace standin::fixed

#endif  // STANDIN_HOST_INTERNAL_H
