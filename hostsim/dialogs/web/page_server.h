// page_server.h -- the HTTP server of hostsim --serve: one page, for one run.
//
// Purpose: serves the page (its assets are built into hostsim) and the
// bridge's state and answers, on the loopback address only. Every address
// starts with a random token that is printed with it; a request without the
// token, or naming another host than the loopback one (a page elsewhere that
// renamed itself to reach this port), is refused with a plain 403; a request
// the server cannot read gets a 4xx. The server's own threads run the
// handlers; they touch nothing but the bridge.
#ifndef HOSTSIM_PAGE_SERVER_H
#define HOSTSIM_PAGE_SERVER_H

#include "dialogs/web/dialog_bridge.h"

#include <memory>
#include <string>

namespace hostsim {

class page_server {
public:
    explicit page_server(dialog_bridge &bridge);
    ~page_server();  // stops the server
    page_server(const page_server &) = delete;
    page_server &operator=(const page_server &) = delete;

    // Listens on 127.0.0.1 at `port` (0: a free one) and serves from another
    // thread; false with `error` set when it cannot.
    bool start(int port, std::string *error);
    // The page's address, token included, e.g. http://127.0.0.1:40123/3f9c.../
    const std::string &address() const { return address_; }
    // Ends the polls held open and stops serving; waits for the server's threads.
    void stop();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
    std::string address_;
};

}  // namespace hostsim

#endif  // HOSTSIM_PAGE_SERVER_H
