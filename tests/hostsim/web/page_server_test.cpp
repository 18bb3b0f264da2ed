// The server of --serve: the run's own address only, plain refusals, 4xx for what it cannot read.
#include "dialogs/web/page_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A running server for one test, with its address taken apart for the client. The bridge is
// declared before the server that refers to it, so it is built first and destroyed last.
struct served {
    hostsim::dialog_bridge bridge;
    hostsim::page_server server{bridge};
    int port = 0;
    std::string prefix;  // "/TOKEN"

    served()
    {
        std::string error;
        EXPECT_TRUE(server.start(0, &error)) << error;
        const std::string &address = server.address();  // http://127.0.0.1:PORT/TOKEN/
        std::size_t colon = address.rfind(':'), slash = address.find('/', colon);
        port = std::stoi(address.substr(colon + 1, slash - colon - 1));
        prefix = address.substr(slash, address.size() - slash - 1);
    }
};

TEST(page_server, serves_the_page_at_its_address_and_refuses_the_rest)
{
    served s;
    ASSERT_EQ(s.server.address().rfind("http://127.0.0.1:", 0), 0u);
    // The slash and 32 characters of 4 bits each.
    ASSERT_EQ(s.prefix.size(), 33u) << "a token of 128 bits";
    httplib::Client client("127.0.0.1", s.port);
    struct request_case {
        const char *what;
        const char *method;
        std::string path;
        httplib::Headers headers;
        int status;
        const char *says;  // in the body
    };
    const std::string p = s.prefix;
    // A wrong token gets 403 whatever follows it, while an unknown path under the right token gets
    // 404. The token must match whole: one cut to nine characters and one with a character added
    // are both refused. An empty text to look for is always found, so the 303 row checks the
    // status alone.
    const request_case cases[] = {
        {"the page", "GET", p + "/", {}, 200, "<!doctype html>"},
        {"its script", "GET", p + "/main.js", {}, 200, "import { follow"},
        {"a module of it", "GET", p + "/renderer.js", {}, 200, "export class Renderer"},
        {"the address without its slash", "GET", p, {}, 303, ""},
        {"no token", "GET", "/", {}, 403, "hostsim: this address is not the one hostsim printed for this run"},
        {"a token's start", "GET", p.substr(0, 10) + "/", {}, 403, "not the one hostsim printed"},
        {"a longer token", "GET", p + "0/", {}, 403, "not the one hostsim printed"},
        {"another host name", "GET", p + "/", {{"Host", "attacker.example:80"}}, 403, "answers only to 127.0.0.1"},
        {"another site's page", "POST", p + "/api/leaving", {{"Origin", "http://attacker.example"}}, 403,
         "only from the run's own page"},
        {"no such page", "GET", p + "/secret", {}, 404, "hostsim: no such address"},
        {"a bad version", "GET", p + "/api/state?since=-1", {}, 400, "whole number"},
        {"an answer as a form", "POST", p + "/api/answer", {}, 415, "application/json"},
        {"another method", "DELETE", p + "/", {}, 405, "only GET and POST"},
    };
    for (const request_case &c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.headers = c.headers;
        // No JSON content type goes with this body, which is what the 415 row relies on.
        if (request.method == "POST") request.body = "dialog=1";
        httplib::Result result = client.send(request);
        // A Result is empty when no response came at all, and must not be dereferenced then.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_NE(result->body.find(c.says), std::string::npos) << result->body;
    }
    httplib::Result page = client.Get((p + "/").c_str());
    ASSERT_TRUE(page);
    // Only the start of the policy is fixed here; directives may follow it.
    EXPECT_EQ(page->get_header_value("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
}

// The first server stays alive for the whole test and so holds its port while the second one tries
// it. The failure has to come back as false with a message that names the port.
TEST(page_server, a_port_in_use_is_an_error_not_a_second_server)
{
    served first;
    hostsim::dialog_bridge bridge;
    hostsim::page_server second(bridge);
    std::string error;
    EXPECT_FALSE(second.start(first.port, &error));
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(first.port) + " (is the port in use?)");
}

}  // namespace
