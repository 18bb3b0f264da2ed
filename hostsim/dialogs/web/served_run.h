// served_run.h -- one run of the command with its dialogs on a served page.
//
// Purpose: what hostsim --serve adds to a run, in one place: the bridge, the
// server and the page's dialogs. Start it before the command runs, print its
// address and show_part(), install dialogs() as the host's user interface,
// run the command on this thread, offer_undo(), and call finished() once the
// outputs are written: the page says how the run ended, and the server stops
// once the page has seen that (or is gone).
#ifndef HOSTSIM_SERVED_RUN_H
#define HOSTSIM_SERVED_RUN_H

#include "dialogs/web/dialog_bridge.h"
#include "dialogs/web/page_server.h"
#include "dialogs/web/web_dialogs.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

namespace hostsim {

class served_run {
public:
    // `interrupted` says whether Ctrl-C was pressed; it cancels the open dialog.
    served_run(const standin::host &host, std::string part_name, std::ostream &out,
               std::function<bool()> interrupted)
        : server_(bridge_), dialogs_(host, bridge_, std::move(part_name), out, std::move(interrupted))
    {
    }

    // Listens on 127.0.0.1:`port` (0: a free port); false with `error` set when it cannot.
    bool start(int port, std::string *error) { return server_.start(port, error); }
    // Publishes the part before the first dialog opens. Called once the
    // address is printed: drawing 10^6 objects takes a tenth of a second or
    // more, in which the browser can load the page, its first poll held open.
    void show_part() { dialogs_.started(); }
    const std::string &address() const { return server_.address(); }
    standin::user_interface &dialogs() { return dialogs_; }
    // How the run ended, as the page says it.
    std::string ending() const { return dialogs_.ending(); }

    // Once the command has returned: the page's undo, until it is done with (see web_dialogs.h).
    void offer_undo(standin::host &host, const std::string &outputs) { dialogs_.offer_undo(host, outputs); }

    // Publishes the end of the run and what became of the outputs, then stops serving.
    void finished(const std::string &outputs)
    {
        dialogs_.finished(outputs);
        bridge_.wait_until_delivered(std::chrono::seconds(3));
        server_.stop();
    }

private:
    dialog_bridge bridge_;
    page_server server_;
    web_dialogs dialogs_;
};

}  // namespace hostsim

#endif  // HOSTSIM_SERVED_RUN_H
