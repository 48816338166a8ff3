// libFuzzer target: random URIs and operations on a FolderFileService must stay in its folder.
//
// The sandbox (a fresh temporary folder per process) holds the served folder `root` and, beside
// it, a sentinel tree `outside`. Inside the root, links lead out: to the sentinel folder, to a
// sentinel file, to a missing file beside them, and one more inside the folder "in". Each input
// is a program of operations with URIs built from traversal tokens and raw characters. After
// every input the sentinel tree, the sandbox's own entries and the top links must be exactly as
// they were, and no byte of a sentinel file may have come back through a download or a listing;
// anything else aborts (a finding). Every failure of an operation must be a VXException: any
// other exception escapes to libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "api/VXException.h"
#include "hostkit/DAVProperty.h"
#include "hostkit/FolderFileService.h"
#include "hostkit/MemoryIStream.h"

namespace fs = std::filesystem;
using namespace Vixora;
using namespace Vixora::HostKit;

namespace {

constexpr char kSecret[] = "SENTINEL-7f3a9c";  // in every sentinel file; must never be read

// Pieces of URIs: traversal in its spellings, the links, names that exist, separators.
const char* const kTokens[] = {
    "/",
    "..",
    ".",
    "%2e%2e",
    "%2E.",
    "%252e%252e",
    "%25",
    "%2f",
    "%5c",
    "\\",
    "%00",
    ":",
    "C:",
    "out",
    "file",
    "dangling",
    "in",
    "a",
    "b",
    "x.txt",
    "..%2f",
    "%c0%ae",
    ".vxhostkit-properties",
    ".vxhostkit-tmp-0",
    "//",
    "con",
    "%",
    "outside",
    "secret",
    "~",
    "\xc3\xa9",
    " ",
    "a.",
};
constexpr std::size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

struct Sandbox {
    fs::path dir, root, outside;
    std::map<std::string, std::string> sentinel;  // the state that must never change
    FolderFileService* service = nullptr;
    unsigned runs = 0;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry of the sandbox outside the served folder, and the links inside it.
std::map<std::string, std::string> Watched(const Sandbox& s) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(s.dir)) {
        out["sandbox/" + e.path().filename().string()] = "entry";
    }
    for (auto it = fs::recursive_directory_iterator(s.outside);
         it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = "outside/" + fs::relative(it->path(), s.outside).generic_string();
        std::error_code ec;
        const auto st = it->symlink_status();
        out[rel] = fs::is_directory(st)
                       ? "dir"
                       : ReadFile(it->path()) + " @" +
                             std::to_string(
                                 fs::last_write_time(it->path(), ec).time_since_epoch().count());
    }
    // The links at the top are refused by every operation; "in/out" may go with its folder.
    for (const char* link : {"out", "file", "dangling"}) {
        std::error_code ec;
        out[std::string("link ") + link] = fs::read_symlink(s.root / link, ec).string();
    }
    return out;
}

void Fail(const char* what) {
    std::fprintf(stderr, "confinement broken: %s\n", what);
    std::abort();
}

// The served folder as a fresh tree: two files, a folder, and the links out.
void ResetRoot(Sandbox& s) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.root)) {
        fs::remove_all(e.path(), ec);
    }
    fs::create_directories(s.root / "a" / "b");
    std::ofstream(s.root / "x.txt") << "inside";
    std::ofstream(s.root / "a" / "x.txt") << "inside a";
    fs::create_directory(s.root / "in");
    fs::create_directory_symlink(s.outside, s.root / "out");
    fs::create_symlink(s.outside / "secret", s.root / "file");
    fs::create_symlink(s.outside / "new-file", s.root / "dangling");
    fs::create_directory_symlink(s.outside, s.root / "in" / "out");
}

Sandbox& Get() {
    static Sandbox* s = [] {
        auto* box = new Sandbox();
        // In memory where the system offers it: the service flushes every upload and every
        // change of its property store, which on a disk would leave the fuzzer waiting.
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        box->dir = base / ("vxhostkit-fuzz-" + std::to_string(std::rand()) + "-" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(box)));
        box->root = box->dir / "root";
        box->outside = box->dir / "outside";
        fs::create_directories(box->root);
        fs::create_directories(box->outside / "deeper");
        std::ofstream(box->outside / "secret") << kSecret;
        std::ofstream(box->outside / "deeper" / "more") << kSecret << " more";
        ResetRoot(*box);
        box->sentinel = Watched(*box);
        box->service = FolderFileService::Create(box->root);
        // A run that ends normally leaves nothing behind; one that found something keeps the
        // sandbox for a look.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Get().dir, ec);
        });
        return box;
    }();
    return *s;
}

// Reads an input as a program: each call takes bytes from the front, zeros when none are left.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A URI of up to 8 pieces: a token, or (for bytes from 0xF0) one raw character.
    VXString Uri() {
        std::u16string uri;
        const int pieces = Byte() % 9;
        for (int i = 0; i < pieces; ++i) {
            const std::uint8_t b = Byte();
            if (b >= 0xF0) {
                uri += static_cast<char16_t>(Byte() | (b == 0xFF ? 0xD800 : 0));
            } else {
                uri += HostKitError_Utf16(kTokens[b % kTokenCount]);
            }
        }
        return VXString(reinterpret_cast<const VXChar*>(uri.c_str()));
    }
    std::string Bytes() {
        const int n = Byte() % 32;
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += static_cast<char>(Byte());
        }
        return out;
    }

private:
    static std::u16string HostKitError_Utf16(const char* s) {
        std::u16string out;
        for (; *s != 0; ++s) {
            out += static_cast<char16_t>(static_cast<unsigned char>(*s));  // tokens are ASCII
        }
        return out;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

void ExpectNoSecret(const std::string& seen) {
    if (seen.find(kSecret) != std::string::npos) {
        Fail("a sentinel file was read");
    }
}

std::string Drain(IStream* s) {
    std::string out;
    char buffer[4096];
    ULONG got = 0;
    while (SUCCEEDED(s->Read(buffer, sizeof buffer, &got)) && got > 0) {
        out.append(buffer, got);
    }
    s->Release();
    return out;
}

// Everything a listing shows, as text.
void Walk(IDAVResource* r, std::string& out) {
    const std::u16string u = DAVProperty::Text(r->GetURI());
    out.append(u.begin(), u.end());
    VXArray<IDAVProperty*> props = r->GetProperties();
    for (int i = 0; i < props.GetCount(); ++i) {
        const std::u16string v = DAVProperty::Text(props[i]->GetValue());
        out.append(v.begin(), v.end());
    }
    VXArray<IDAVResource*> children = r->GetChildNodes();
    for (int i = 0; i < children.GetCount(); ++i) {
        Walk(children[i], out);
    }
}

void RunOne(FolderFileService& svc, Input& in) {
    switch (in.Byte() % 14) {
        case 0: {
            const VXString uri = in.Uri();
            const long long pos = in.Byte() % 16;
            const long long len = static_cast<long long>(in.Byte() % 40) - 1;
            ExpectNoSecret(Drain(svc.DownloadFile(uri, pos, len)));
            break;
        }
        case 1: {
            const VXString uri = in.Uri();
            const std::string data = in.Bytes();
            auto* s = MemoryIStream::Create(std::vector<std::uint8_t>(data.begin(), data.end()));
            // Lent for the call: released here whatever the service did.
            const std::unique_ptr<IStream, void (*)(IStream*)> lent(
                s, [](IStream* p) { p->Release(); });
            svc.UploadFile(uri, s);
            break;
        }
        case 2: {
            const VXString uri = in.Uri();
            const long long pos = in.Byte() * 64;
            const long long len = static_cast<long long>(in.Byte() % 40) - 1;
            const std::string data = in.Bytes();
            auto* s = MemoryIStream::Create(std::vector<std::uint8_t>(data.begin(), data.end()));
            try {
                svc.UploadPartialFile(uri, s, pos, len);
            } catch (...) {
                s->Release();
                throw;
            }
            s->Release();
            break;
        }
        case 3:
            svc.Delete(in.Uri());
            break;
        case 4:
            svc.CreateDir(in.Uri());
            break;
        case 5: {
            const VXString from = in.Uri();
            const VXString to = in.Uri();
            svc.Move(from, to, in.Byte() & 1);
            break;
        }
        case 6: {
            const VXString from = in.Uri();
            const VXString to = in.Uri();
            svc.Copy(from, to, in.Byte() & 1);
            break;
        }
        case 7:
        case 8: {
            const VXString uri = in.Uri();
            const int depth = static_cast<int>(in.Byte() % 4) - 1;
            IDAVResource* r = in.Byte() & 1 ? svc.Browse(uri, depth)
                                            : svc.Browse(uri, VXString(), depth, nullptr, 0);
            std::string seen;
            Walk(r, seen);
            r->Dispose();
            ExpectNoSecret(seen);
            break;
        }
        case 9: {
            const VXString uri = in.Uri();
            IDAVProperty* p = DAVProperty::Create({DAVPropertyTypes::Custom, u"n", u"urn:f", u"v"});
            try {
                if (in.Byte() & 1) {
                    svc.SetProperty(uri, p);
                } else {
                    svc.DeleteProperty(uri, &p, 1);
                }
            } catch (...) {
                p->Dispose();
                throw;
            }
            p->Dispose();
            break;
        }
        case 10:
            svc.GetAdvPropertyNames(in.Uri());
            break;
        case 11: {
            IDAVResource* r = svc.QueryAdvProperties(in.Uri(), nullptr, 0);
            std::string seen;
            Walk(r, seen);
            r->Dispose();
            ExpectNoSecret(seen);
            break;
        }
        case 12: {
            const VXString from = in.Uri();
            const VXString to = in.Uri();
            svc.CopyRemote(from, to, VXString(), true);
            break;
        }
        default:
            svc.CancelPendingOperations(DAVFileServiceMethodType::All);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Sandbox& box = Get();
    if (++box.runs % 2000 == 0) {
        ResetRoot(box);  // bounds what the folder accumulates
    }
    Input in(data, size);
    for (int step = 0; step < 16 && !in.Done(); ++step) {
        try {
            RunOne(*box.service, in);
        } catch (const VXException&) {
            // Refused or failed: the expected answer to most programs.
        }
    }
    const auto now = Watched(box);
    if (now != box.sentinel) {
        for (const auto& [key, value] : now) {
            const auto it = box.sentinel.find(key);
            if (it == box.sentinel.end() || it->second != value) {
                std::fprintf(stderr, "changed or new: %s\n", key.c_str());
            }
        }
        for (const auto& [key, value] : box.sentinel) {
            if (now.count(key) == 0) {
                std::fprintf(stderr, "gone: %s\n", key.c_str());
            }
        }
        Fail("the sandbox outside the folder changed");
    }
    return 0;
}
