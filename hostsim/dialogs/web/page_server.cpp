#include "dialogs/web/page_server.h"

#include "dialogs/web/page_assets.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace hostsim {

namespace {

constexpr const char *loopback = "127.0.0.1";
constexpr std::size_t answer_limit = 16 * 1024 * 1024;  // the picks of a very large part, and then some
// A connection holds a thread from its first byte until it closes: while it
// sends its request (up to the read timeout between two reads), while its
// poll is held, and while it idles between requests (up to the keep-alive
// timeout). Threads are made as connections need them, up to this many, so
// that connections which send half a request, or many tabs' polls, never
// leave the page waiting; past it, connections wait their turn.
constexpr std::size_t connection_threads = 512;
constexpr time_t read_timeout_seconds = 2;      // a live client on this machine sends its next bytes far sooner
constexpr time_t keep_alive_timeout_seconds = 1; // an idle connection closes soon; the browser opens another
// Connections the kernel holds for the server before it accepts them. The
// library listens with room for 5: a page's own six connections, or a few tabs
// polling, overflowed that, and each connection refused so waited a second or
// more for the client to try again.
constexpr int listen_backlog = 512;

std::string random_token()
{
    std::random_device device;
    const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {  // 128 bits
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
    if (!reply.shared_body) {
        res.set_content(reply.body, reply.content_type);
        return;
    }
    // The drawing (45 MB at 10^6 objects) is written from the bridge's copy, not copied for each reply.
    std::shared_ptr<const std::string> body = reply.shared_body;
    res.set_content_provider(
        body->size(), reply.content_type,
        [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            return sink.write(body->data() + offset, length);
        },
        [sent = reply.sent](bool written) {
            if (written && sent) sent();
        });
}

// Runs each connection on a thread of its own, made when no thread is free, up
// to `limit` threads; then connections queue. Threads stay for the next ones.
class connection_pool : public httplib::TaskQueue {
public:
    explicit connection_pool(std::size_t limit) : limit_(limit) {}

    void enqueue(std::function<void()> job) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_ && threads_.size() < limit_) threads_.emplace_back([this] { work(); });
        else ready_.notify_one();
    }

    void shutdown() override
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shutting_down_ = true;
            threads.swap(threads_);
        }
        ready_.notify_all();
        for (std::thread &thread : threads) thread.join();
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            ++idle_;
            ready_.wait(lock, [this] { return !jobs_.empty() || shutting_down_; });
            --idle_;
            if (jobs_.empty()) return;  // shutting down, nothing left to run
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;  // threads waiting for a job
    bool shutting_down_ = false;
};

}  // namespace

struct page_server::impl {
    dialog_bridge &bridge;
    httplib::Server server;
    std::thread thread;
    std::string token;
    int port = 0;
    socket_t listening = INVALID_SOCKET;

    explicit impl(dialog_bridge &b) : bridge(b) {}

    // Refuses what is not for this run; lets the routes take the rest.
    httplib::Server::HandlerResponse route(const httplib::Request &req, httplib::Response &res);
    void add_routes();
};

httplib::Server::HandlerResponse page_server::impl::route(const httplib::Request &req, httplib::Response &res)
{
    using handled = httplib::Server::HandlerResponse;
    // Nothing is compressed: on the loopback it saves no time, and the library's
    // brotli, at its best quality, takes a second for the state of a large part.
    // (The request is the server's own, not const; only this handler sees it so.)
    const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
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
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
        plain(res, 405, "only GET and POST are served");
        return handled::Handled;
    }
    if (req.path.size() == prefix.size()) {
        res.set_redirect(prefix + "/", 303);
        return handled::Handled;
    }
    return handled::Unhandled;  // the routes below
}

void page_server::impl::add_routes()
{
    const std::string prefix = "/" + token;
    server.Get(prefix + "/api/state", [this](const httplib::Request &req, httplib::Response &res) {
        long since = 0;
        if (req.has_param("since")) {
            const std::string text = req.get_param_value("since");
            char *end = nullptr;
            errno = 0;
            since = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno || since < 0) {
                plain(res, 400, "since is the version of the last state seen, a whole number");
                return;
            }
        }
        send(res, bridge.wait_for_state(since, req.get_param_value("page")));
    });
    server.Get(prefix + "/api/scene",
               [this](const httplib::Request &, httplib::Response &res) { send(res, bridge.scene()); });
    for (std::size_t i = 0; i < page_asset_count; ++i) {
        const page_asset &asset = page_assets[i];
        std::string pattern = prefix;
        for (const char *c = asset.path; *c; ++c) pattern += *c == '.' ? std::string("\\.") : std::string(1, *c);
        server.Get(pattern, [&asset](const httplib::Request &, httplib::Response &res) {
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' data:; style-src 'self'; "
                           "frame-ancestors 'none'; form-action 'none'");
            res.set_content(reinterpret_cast<const char *>(asset.data), asset.size, asset.type);
        });
    }
    server.Post(prefix + "/api/answer", [this](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            plain(res, 415, "an answer is sent as application/json");
            return;
        }
        send(res, bridge.hand_answer(req.body));
    });
    // Once the command has ended: the page's Undo of the last undo mark.
    server.Post(prefix + "/api/undo", [this](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            plain(res, 415, "an undo is sent as application/json");
            return;
        }
        send(res, bridge.hand_undo(req.body));
    });
    // The open selection dialog's questions: a chain, a preview (chain_questions.h).
    server.Post(prefix + "/api/ask", [this](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            plain(res, 415, "a question is sent as application/json");
            return;
        }
        send(res, bridge.ask(req.body));
    });
    server.Post(prefix + "/api/leaving", [this](const httplib::Request &req, httplib::Response &res) {
        bridge.page_leaving(req.get_param_value("page"));
        res.status = 204;
    });
    // What no route took, and what the server itself could not read, says so in a line.
    server.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty()) return;
        if (res.status == 404) plain(res, 404, "no such address: " + req.path);
        else if (res.status == 405) plain(res, 405, "only GET and POST are served");
        else plain(res, res.status, "the request could not be read");
    });
}

page_server::page_server(dialog_bridge &bridge) : impl_(std::make_unique<impl>(bridge)) {}

page_server::~page_server() { stop(); }

bool page_server::start(int port, std::string *error)
{
    impl &s = *impl_;
    s.token = random_token();
    s.server.set_payload_max_length(answer_limit);
    // The library's default also sets SO_REUSEPORT, with which a second hostsim
    // on the same --port would bind too and take half of this run's requests.
    s.server.set_socket_options([&s](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        s.listening = sock;
    });
    // The library writes a reply's head and body apart: without this the body of
    // every other small reply waited for the page's delayed acknowledgement of
    // the head, 40 ms (a chain pick took three times what it costs).
    s.server.set_tcp_nodelay(true);
    s.server.new_task_queue = [] { return new connection_pool(connection_threads); };
    s.server.set_read_timeout(read_timeout_seconds, 0);
    s.server.set_write_timeout(5, 0);
    s.server.set_keep_alive_timeout(keep_alive_timeout_seconds);
    s.server.set_pre_routing_handler(
        [&s](const httplib::Request &req, httplib::Response &res) { return s.route(req, res); });
    s.add_routes();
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
    // Listening again on a listening socket sets its backlog anew (Linux).
    if (s.listening != INVALID_SOCKET) ::listen(s.listening, listen_backlog);
    address_ = "http://" + std::string(loopback) + ":" + std::to_string(s.port) + "/" + s.token + "/";
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    // Until it runs, stop() would not reach it: wait for it to run.
    for (int waited = 0; !s.server.is_running() && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
