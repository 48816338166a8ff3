// What the DAV client tests share: streams in and out of memory, and failures as code and text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/VXCoreInterop.h"
#include "hostkit/MemoryIStream.h"
#include "tests/webdav/ServedFolder.h"

namespace Vixora::WebDAVTesting {

// Reads `stream` to its end and releases it.
inline std::string ReadAll(IStream* stream) {
    std::string text;
    char chunk[4096];
    ULONG n = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &n)) && n > 0) {
        text.append(chunk, n);
    }
    stream->Release();
    return text;
}

inline IStream* Memory(const std::string& text) {
    return HostKit::MemoryIStream::Create(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// An upload that is to fail: the caller keeps its stream then, and releases it.
inline void UploadOrRelease(IDAVFileService* dav, const char* uri, const std::string& text) {
    IStream* data = Memory(text);
    try {
        dav->UploadFile(Vx(uri), data);
    } catch (...) {
        data->Release();
        throw;
    }
}

// The code and description of the VXException that `call` throws; {-1, "no failure"} if none.
template <class Call>
std::pair<int, std::string> FailureOf(Call&& call) {
    try {
        call();
    } catch (const VXException& e) {
        return {static_cast<int>(e.GetCode()), Ascii(e.GetDescription())};
    }
    return {-1, "no failure"};
}

}  // namespace Vixora::WebDAVTesting
