#include "dialogs/web/page_server.h"

#include "dialogs/web/page_assets.h"

#include <httplib.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <thread>

namespace hostsim {

namespace {

constexpr const char *loopback = "127.0.0.1";
constexpr std::size_t answer_limit = 16 * 1024 * 1024;  // the picks of a very large part, and then some

std::string random_token()
{
    std::random_device device;
    const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        unsigned int word = device();
        for (int k = 0; k < 4; ++k, word >>= 8) {
            token += digits[(word >> 4) & 0xf];
            token += digits[word & 0xf];
        }
    }
    return token;
}

void plain(httplib::Response &res, int status, const std::string &text)
{
    res.status = status;
    res.set_content("hostsim: " + text + "\n", "text/plain; charset=utf-8");
}

void send(httplib::Response &res, const dialog_bridge::reply &reply)
{
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type);
}

}  // namespace

struct page_server::impl {
    dialog_bridge &bridge;
    httplib::Server server;
    std::thread thread;
    std::string token;
    int port = 0;

    explicit impl(dialog_bridge &b) : bridge(b) {}

    httplib::Server::HandlerResponse route(const httplib::Request &req, httplib::Response &res);
};

httplib::Server::HandlerResponse page_server::impl::route(const httplib::Request &req, httplib::Response &res)
{
    using handled = httplib::Server::HandlerResponse;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");

    // Only this machine's own name for the server, so that no other site can reach it by renaming itself.
    const std::string host = req.get_header_value("Host");
    const std::string port_text = std::to_string(port);
    if (host != std::string(loopback) + ":" + port_text && host != "localhost:" + port_text) {
        plain(res, 403, "this server answers only to " + std::string(loopback) + ":" + port_text);
        return handled::Handled;
    }
    const std::string prefix = "/" + token;
    if (req.path.compare(0, prefix.size(), prefix) != 0 ||
        (req.path.size() > prefix.size() && req.path[prefix.size()] != '/')) {
        plain(res, 403, "this address is not the one hostsim printed for this run");
        return handled::Handled;
    }
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty() && origin != "http://" + host) {
        plain(res, 403, "requests come only from the run's own page");
        return handled::Handled;
    }
    std::string path = req.path.substr(prefix.size());
    if (path.empty()) {
        res.set_redirect(prefix + "/", 303);
        return handled::Handled;
    }

    if (req.method == "GET" || req.method == "HEAD") {
        if (path == "/api/state") {
            long since = 0;
            if (req.has_param("since")) {
                const std::string text = req.get_param_value("since");
                char *end = nullptr;
                errno = 0;
                since = std::strtol(text.c_str(), &end, 10);
                if (text.empty() || *end != '\0' || errno || since < 0) {
                    plain(res, 400, "since is the version of the last state seen, a whole number");
                    return handled::Handled;
                }
            }
            send(res, bridge.wait_for_state(since));
            return handled::Handled;
        }
        if (path == "/api/scene") {
            send(res, bridge.scene());
            return handled::Handled;
        }
        for (std::size_t i = 0; i < page_asset_count; ++i) {
            if (path == page_assets[i].path) {
                res.set_header("Content-Security-Policy",
                               "default-src 'self'; img-src 'self' data:; style-src 'self'; "
                               "frame-ancestors 'none'; form-action 'none'");
                res.set_content(reinterpret_cast<const char *>(page_assets[i].data), page_assets[i].size,
                                page_assets[i].type);
                return handled::Handled;
            }
        }
        plain(res, 404, "no such page: " + path);
        return handled::Handled;
    }
    if (req.method == "POST") {
        if (path == "/api/answer") {
            if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
                plain(res, 415, "an answer is sent as application/json");
                return handled::Handled;
            }
            send(res, bridge.hand_answer(req.body));
            return handled::Handled;
        }
        if (path == "/api/leaving") {
            bridge.page_leaving();
            res.status = 204;
            return handled::Handled;
        }
        plain(res, 404, "no such address: " + path);
        return handled::Handled;
    }
    plain(res, 405, "only GET and POST are served");
    return handled::Handled;
}

page_server::page_server(dialog_bridge &bridge) : impl_(std::make_unique<impl>(bridge)) {}

page_server::~page_server() { stop(); }

bool page_server::start(int port, std::string *error)
{
    impl &s = *impl_;
    s.token = random_token();
    s.server.set_payload_max_length(answer_limit);
    s.server.set_read_timeout(5, 0);
    s.server.set_write_timeout(5, 0);
    s.server.set_pre_routing_handler(
        [&s](const httplib::Request &req, httplib::Response &res) { return s.route(req, res); });
    s.server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        plain(res, 500, "the request could not be answered");
    });
    if (port == 0) {
        s.port = s.server.bind_to_any_port(loopback);
        if (s.port <= 0) {
            *error = std::string("cannot listen on ") + loopback + ": no free port";
            return false;
        }
    } else {
        if (!s.server.bind_to_port(loopback, port)) {
            *error = std::string("cannot listen on ") + loopback + ":" + std::to_string(port) +
                     " (is the port in use?)";
            return false;
        }
        s.port = port;
    }
    address_ = "http://" + std::string(loopback) + ":" + std::to_string(s.port) + "/" + s.token + "/";
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    return true;
}

void page_server::stop()
{
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->bridge.shut_down();
    impl_->server.stop();
    impl_->thread.join();
}

}  // namespace hostsim
