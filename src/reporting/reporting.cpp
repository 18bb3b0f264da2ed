#include "reporting.h"

#include <cstdio>
#include <cstring>

/* The report's header around the source path's conversion. */
#define REPORT_HEADER(path) "*** ERROR code %d at line %d in " path ":\n+++ "
#define CUT_PATH_MARK "..."

void format_report_header(char msg[UF_MESSAGE_BUFFER_SIZE], int ret_code, int source_line,
                          const char *source_file)
{
    if (source_file == NULL) source_file = "";
    int fixed = std::snprintf(NULL, 0, REPORT_HEADER("%s"), ret_code, source_line, "");
    size_t room = (fixed >= 0 && fixed < UF_MESSAGE_BUFFER_SIZE - 1)
                      ? (size_t)(UF_MESSAGE_BUFFER_SIZE - 1 - fixed)
                      : 0;
    size_t length = std::strlen(source_file);
    if (length <= room) {
        std::snprintf(msg, UF_MESSAGE_BUFFER_SIZE, REPORT_HEADER("%s"), ret_code, source_line,
                      source_file);
        return;
    }
    /* Keep the end of the path: the file's own name matters more than its folders. */
    size_t mark = sizeof CUT_PATH_MARK - 1;
    size_t keep = room > mark ? room - mark : 0;
    std::snprintf(msg, UF_MESSAGE_BUFFER_SIZE, REPORT_HEADER(CUT_PATH_MARK "%s"), ret_code,
                  source_line, source_file + (length - keep));
}

void ask_fail_message(int ret_code, char err[UF_MESSAGE_BUFFER_SIZE])
{
    /* Empty beforehand, so that a host that writes nothing is seen as giving no text. */
    err[0] = '\0';
    UF_get_fail_message(ret_code, err);
    err[UF_MESSAGE_BUFFER_SIZE - 1] = '\0';
    if (err[0] == '\0')
        std::snprintf(err, UF_MESSAGE_BUFFER_SIZE, "The host has no message for error code %d",
                      ret_code);
}

int log_call_failure(const char *source_file, int source_line, const char *call_text,
                     int ret_code)
{
    char msg[UF_MESSAGE_BUFFER_SIZE];
    char err[UF_MESSAGE_BUFFER_SIZE];

    if (ret_code == 0) return 0;

    format_report_header(msg, ret_code, source_line, source_file);
    ask_fail_message(ret_code, err);

    UF_print_syslog(msg, 0);
    UF_print_syslog(err, 0);
    UF_print_syslog("\n", 0);
    UF_print_syslog(call_text, 0);
    UF_print_syslog(";\n", 0);

    if (UF_UI_open_listing_window() == 0) {
        UF_UI_write_listing_window(msg);
        UF_UI_write_listing_window(err);
        UF_UI_write_listing_window("\n");
        UF_UI_write_listing_window(call_text);
        UF_UI_write_listing_window(";\n");
    }
    return ret_code;
}

void show_fail_message(int ret_code)
{
    char err[UF_MESSAGE_BUFFER_SIZE];

    ask_fail_message(ret_code, err);
    uc1601(err, 1);
}
