// host_internal.h -- what the stand-in host's own files share and no caller sees.
#ifndef STANDIN_HOST_INTERNAL_H
#define STANDIN_HOST_INTERNAL_H

#include "standin_host.h"

#include <vector>

// An object list handed out by UF_MODL_create_list.
struct UF_list_s {
    std::vector<tag_t> items;
};

#endif  // STANDIN_HOST_INTERNAL_H
