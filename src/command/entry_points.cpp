/* The library's two exports, the only symbols the host sees. */
#include "join_command.h"
#include "reporting.h"

extern "C" UF_USER_EXPORT void ufusr(char *param, int *retcode, int param_len)
{
    (void)param;
    (void)retcode;
    (void)param_len;

    if (CHECK_CALL(UF_initialize()) != 0) return;
    run_join_command();
    CHECK_CALL(UF_terminate());
}

extern "C" UF_USER_EXPORT int ufusr_ask_unload(void)
{
    return 3;
}
