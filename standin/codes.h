// codes.h -- the stand-in host's operations and failure codes, each named once.
//
// Purpose: one list of every operation of the host API and one table of every
// code the stand-in returns with its message text; the enums, names, lookups
// and texts are generated from them.
#ifndef STANDIN_CODES_H
#define STANDIN_CODES_H

#include "standin_api.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace standin {

// ---- Operations ---------------------------------------------------------------

// Every operation of the host API, once: the enum, the names and the lookup
// all come from this list.
#define STANDIN_OPERATIONS(X)                                                              \
    X(UF_initialize)                                                                       \
    X(UF_terminate)                                                                        \
    X(UF_get_fail_message)                                                                 \
    X(UF_print_syslog)                                                                     \
    X(UF_UI_open_listing_window)                                                           \
    X(UF_UI_write_listing_window)                                                          \
    X(uc1601)                                                                              \
    X(UF_UI_set_sel_mask)                                                                  \
    X(UF_UI_select_with_class_dialog)                                                      \
    X(UF_DISP_set_highlight)                                                               \
    X(UF_free)                                                                             \
    X(UF_MODL_ask_distance_tolerance)                                                      \
    X(uc1609)                                                                              \
    X(UF_UNDO_set_mark)                                                                    \
    X(UF_UNDO_delete_mark)                                                                 \
    X(UF_MODL_create_list)                                                                 \
    X(UF_MODL_put_list_item)                                                               \
    X(UF_MODL_delete_list)                                                                 \
    X(UF_CURVE_create_joined_curve)                                                        \
    X(UF_MODL_ask_curve_points)                                                            \
    X(UF_VEC3_copy)                                                                        \
    X(UF_VEC3_distance)

enum class operation {
#define STANDIN_OPERATION_ENUM(name) name,
    STANDIN_OPERATIONS(STANDIN_OPERATION_ENUM)
#undef STANDIN_OPERATION_ENUM
};
constexpr std::size_t operation_count = static_cast<std::size_t>(operation::UF_VEC3_distance) + 1;

STANDIN_API const char *operation_name(operation op);
// The operation called `name`; nullopt when there is none.
STANDIN_API std::optional<operation> find_operation(std::string_view name);
// Whether the operation returns a code (or, for uc1609, a response) that a fault can replace.
STANDIN_API bool returns_code(operation op);

// ---- Failure codes --------------------------------------------------------------

// Every code the stand-in returns, with its message text.
#define STANDIN_FAIL_CODES(X)                                                              \
    X(not_initialized, 101, "The user-function API is not initialized")                    \
    X(invalid_argument, 102, "A required argument is missing")                             \
    X(unknown_object, 103, "The object does not exist in the part")                        \
    X(not_curve_or_edge, 104, "The object is not a curve or an edge")                      \
    X(invalid_list, 105, "The object list is not valid")                                   \
    X(empty_list, 106, "There are no curves to join")                                      \
    X(unsupported_join_type, 107, "The join type is not supported")                        \
    X(curves_do_not_connect, 108,                                                          \
      "The curves do not connect end to end within the distance tolerance")                \
    X(unknown_undo_mark, 109, "The undo mark does not exist")                              \
    X(undo_mark_name_mismatch, 110, "The undo mark has another name")                      \
    X(invalid_selection, 112, "The selection handle is not valid")                         \
    X(invalid_mask, 113, "The selection mask is not valid")                                \
    X(listing_window_unavailable, 114, "The listing window is not available")             \
    X(out_of_memory, 115, "The host is out of memory")                                     \
    X(no_free_tag, 116, "The part has no tag left for a new object")

enum fail_code : int {
#define STANDIN_FAIL_CODE_ENUM(name, value, text) name = value,
    STANDIN_FAIL_CODES(STANDIN_FAIL_CODE_ENUM)
#undef STANDIN_FAIL_CODE_ENUM
};

// The message text of `code`; "" for a code the stand-in does not know.
STANDIN_API const char *fail_message(int code);

// Dialog responses.
constexpr int response_back = 1;
constexpr int response_cancel = 2;
constexpr int response_ok = 3;

}  // namespace standin

#endif  // STANDIN_CODES_H
