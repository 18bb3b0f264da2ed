// A command library that breaks the host contract on purpose: it shows a
// message with flag 0 where the contract fixes 1. hostsim must say so.
#include "uf_host.h"

extern "C" {

UF_USER_EXPORT void ufusr(char *, int *retcode, int)
{
    *retcode = 0;
    if (UF_initialize() != 0) return;
    uc1601("A message shown with the wrong flag", 0);
    UF_terminate();
}

UF_USER_EXPORT int ufusr_ask_unload(void) { return 3; }

}  // extern "C"
