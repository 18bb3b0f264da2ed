// Contract checks: every argument whose value the host contract fixes.
//
// The command passes the same values on every call: the flags of the log and
// the message display, the selection mask and scope, the dialog texts, the
// undo mark's visibility and name, the join type, the point query's three
// tolerances. A value that differs would change what the real host does for
// the user (what can be picked, where a message goes, whether undo lists the
// mark, which points come back), so each is checked here and a differing one
// is recorded as a contract violation. The operations say, where they call a
// check, how the call then behaves.
//
// The fixed values themselves are in host_internal.h.
//
// Every check is plain compares; text is built only for a violation found.
#include "host_internal.h"

#include <cstdio>
#include <cstring>

namespace standin {

namespace {

using namespace fixed;

// How a text argument reads in a violation: quoted, cut short if long.
std::string text_value(const char *text)
{
    if (!text) return "NULL";
    std::size_t length = strnlen(text, 200);
    std::string value = "\"" + std::string(text, length < 80 ? length : 80);
    return value + (length < 80 ? "\"" : "...\"");
}

std::string entry_value(const UF_UI_mask_t &entry)
{
    return "{" + std::to_string(entry.object_type) + ", " + std::to_string(entry.object_subtype) + ", " +
           std::to_string(entry.solid_type) + "}";
}

std::string double_value(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool same_text(const char *text, const char *fixed) { return text && std::strcmp(text, fixed) == 0; }

}  // namespace

void host::violated(operation op, const char *argument, std::string value, std::string expected)
{
    violations_.push_back({op, argument, std::move(value), std::move(expected)});
}

void host::check_print_syslog(int flag)
{
    if (flag != syslog_flag)
        violated(operation::UF_print_syslog, "flag", std::to_string(flag), std::to_string(syslog_flag));
}

void host::check_show_message(int flag)
{
    if (flag != message_flag)
        violated(operation::uc1601, "flag", std::to_string(flag), std::to_string(message_flag));
}

void host::check_sel_mask(int action, int count, const UF_UI_mask_t *mask)
{
    const operation op = operation::UF_UI_set_sel_mask;
    if (action != mask_action_clear_and_enable_specific)
        violated(op, "action", std::to_string(action), std::to_string(mask_action_clear_and_enable_specific));
    if (count != mask_count) violated(op, "count", std::to_string(count), std::to_string(mask_count));
    if (!mask) {
        violated(op, "mask", "NULL", "five entries");
        return;
    }
    for (int i = 0; i < count && i < mask_count; ++i) {
        const UF_UI_mask_t &entry = mask[i], &fixed = mask_entries[i];
        if (entry.object_type != fixed.object_type || entry.object_subtype != fixed.object_subtype ||
            entry.solid_type != fixed.solid_type)
            violated(op, ("mask[" + std::to_string(i) + "]").c_str(), entry_value(entry), entry_value(fixed));
    }
}

void host::check_selection_dialog(const char *message, const char *title, int scope,
                                  UF_UI_sel_init_fn_t init_proc, const void *user_data)
{
    const operation op = operation::UF_UI_select_with_class_dialog;
    if (!same_text(message, select_prompt)) violated(op, "message", text_value(message), text_value(select_prompt));
    if (!same_text(title, select_prompt)) violated(op, "title", text_value(title), text_value(select_prompt));
    if (scope != scope_any_in_assembly)
        violated(op, "scope", std::to_string(scope), std::to_string(scope_any_in_assembly));
    if (!init_proc) violated(op, "init_proc", "NULL", "the set-up callback");
    if (user_data) violated(op, "user_data", "a pointer", "NULL");
}

void host::check_highlight(int is_on)
{
    if (is_on != highlight_off)
        violated(operation::UF_DISP_set_highlight, "is_on", std::to_string(is_on), std::to_string(highlight_off));
}

void host::check_entry_dialog(const char *text, const char items[][UF_MENU_ITEM_SIZE], int item_count)
{
    const operation op = operation::uc1609;
    if (!same_text(text, entry_text)) violated(op, "cp1", text_value(text), text_value(entry_text));
    if (item_count != entry_item_count)
        violated(op, "ip3", std::to_string(item_count), std::to_string(entry_item_count));
    // The whole item, terminator and padding too: the host reads all 16 characters.
    if (items && item_count >= 1 && std::memcmp(items[0], entry_item, sizeof entry_item) != 0) {
        std::string item(items[0], strnlen(items[0], sizeof entry_item));
        std::string value = item == entry_item ? "\"Tolerance\", then characters that are not zero"
                                               : text_value(item.c_str());
        violated(op, "cp2[0]", value, "\"Tolerance\", the rest zero");
    }
}

void host::check_undo_mark(operation op, const int *visibility, const char *name)
{
    if (visibility && *visibility != undo_visibility)
        violated(op, "visibility", std::to_string(*visibility), std::to_string(undo_visibility));
    if (!same_text(name, undo_mark_name)) violated(op, "name", text_value(name), text_value(undo_mark_name));
}

void host::check_join(int type)
{
    if (type != join_type)
        violated(operation::UF_CURVE_create_joined_curve, "join_type", std::to_string(type), std::to_string(join_type));
}

void host::curve_points_violated(double ctol, double atol, double stol)
{
    const operation op = operation::UF_MODL_ask_curve_points;
    if (ctol != 0.0) violated(op, "ctol", double_value(ctol), "0");
    if (atol != 0.0) violated(op, "atol", double_value(atol), "0");
    if (stol != 0.0) violated(op, "stol", double_value(stol), "0");
}

}  // namespace standin
