// page_assets.h -- the page's files, built into hostsim (see embed_page.cmake).
#ifndef HOSTSIM_PAGE_ASSETS_H
#define HOSTSIM_PAGE_ASSETS_H

#include <cstddef>

namespace hostsim {

struct page_asset {
    const char *path;           // as requested after the run's token, e.g. "/page.js"
    const char *type;           // its content type
    const unsigned char *data;
    std::size_t size;
};

extern const page_asset page_assets[];
extern const std::size_t page_asset_count;

}  // namespace hostsim

#endif  // HOSTSIM_PAGE_ASSETS_H
