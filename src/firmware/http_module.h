// What the program and its HTTPS module (libcurl and its libraries, loaded on
// the first request) hand each other for one request. Both sides are built
// together from this header; the entry point's name carries its version.
#pragma once

#include "firmware/http_client.h"

#include <QString>

#include <exception>
#include <string>

inline constexpr const char* HTTP_MODULE_ENTRY = "zorvex_https_get_v1";

struct HttpModuleCall {
    // In.
    const HttpRequest* request = nullptr;
    const HttpStartHandler* on_start = nullptr;
    const HttpChunkHandler* on_chunk = nullptr;
    QString ca_file; // empty: the platform's store
    // Out: the text of the request's own failure, or the failure of a
    // handler (or anything else thrown) to be rethrown as it was.
    bool failed = false;
    std::string error;
    std::exception_ptr exception;
};

// Never throws: every failure comes back in the call.
using HttpModuleEntry = void (*)(HttpModuleCall* call);
