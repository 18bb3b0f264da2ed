/*
 * reporting.h -- checked host calls and failure reports.
 *
 * Purpose: a host call whose failure must leave a trace is written as
 * CHECK_CALL(call). A non-zero code produces a three-line report on the
 * host's system log and, when it opens, in the listing window:
 *
 *     *** ERROR code 105 at line 42 in src/command/join_command.cpp:
 *     +++ The object list is not valid
 *     UF_MODL_put_list_item(pcv_list, pcv_tags[i]);
 *
 * and the code comes back unchanged, so that the caller decides what follows.
 * The last line is the call as written at the call site, so call sites are
 * written with the exact spelling that the reports must show.
 */
#ifndef JOIN_CURVE_REPORTING_H
#define JOIN_CURVE_REPORTING_H

#include "uf_host.h"

/* Evaluates `host_call` once and reports a non-zero code; yields the code. */
#define CHECK_CALL(host_call) log_call_failure(__FILE__, __LINE__, #host_call, (host_call))

/* Reports `ret_code` for the call `call_text` at `source_file`:`source_line`
   when it is not 0. Returns `ret_code`. */
int log_call_failure(const char *source_file, int source_line, const char *call_text,
                     int ret_code);

/* Shows the host's message for `ret_code` to the user (uc1601), nothing else. */
void show_fail_message(int ret_code);

/* Fills `err` with the host's text for `ret_code`, or with a text that says the
   host has none; always terminated within UF_MESSAGE_BUFFER_SIZE. */
void ask_fail_message(int ret_code, char err[UF_MESSAGE_BUFFER_SIZE]);

/* Formats the report's first line and the start of its second into `msg`.
   A source path too long for the buffer loses its start (shown as "..."), so
   that the file's own name and the line stay. */
void format_report_header(char msg[UF_MESSAGE_BUFFER_SIZE], int ret_code, int source_line,
                          const char *source_file);

#endif /* JOIN_CURVE_REPORTING_H */
