// The names of the operations and the message texts of the failure codes.
#include "codes.h"

namespace standin {

const char *operation_name(operation op)
{
    static const char *const names[] = {
#define STANDIN_OPERATION_NAME(name) #name,
        STANDIN_OPERATIONS(STANDIN_OPERATION_NAME)
#undef STANDIN_OPERATION_NAME
    };
    return names[static_cast<std::size_t>(op)];
}

std::optional<operation> find_operation(std::string_view name)
{
    for (std::size_t i = 0; i < operation_count; ++i) {
        auto op = static_cast<operation>(i);
        if (name == operation_name(op)) return op;
    }
    return std::nullopt;
}

bool returns_code(operation op)
{
    return op != operation::UF_free && op != operation::UF_VEC3_copy &&
           op != operation::UF_VEC3_distance;
}

const char *fail_message(int code)
{
    switch (code) {
#define STANDIN_FAIL_CODE_TEXT(name, value, text) \
    case value: return text;
        STANDIN_FAIL_CODES(STANDIN_FAIL_CODE_TEXT)
#undef STANDIN_FAIL_CODE_TEXT
    default: return "";
    }
}

}  // namespace standin
