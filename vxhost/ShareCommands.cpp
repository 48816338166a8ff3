// The commands that work on a shared folder.
#include "vxhost/ShareCommands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "api/VXCoreInterop.h"
#include "hostkit/FileIStream.h"
#include "vxhost/ProgressBar.h"
#include "vxhost/ProgressIStream.h"
#include "vxhost/Text.h"

namespace Vixora::VXHost {

namespace {

// A download is read and written to the local file in pieces of this size: large enough that
// each write is one system call, small enough that the bytes are still in the cache when written.
constexpr ULONG kChunk = 256u << 10;

// DAV objects are ended with Dispose and the COM stream with Release; these deleters let
// unique_ptr do each on scope exit.
struct ResourceDisposer {
    void operator()(IDAVResource* r) const { r->Dispose(); }
};
using ResourcePtr = std::unique_ptr<IDAVResource, ResourceDisposer>;
struct PropertyDisposer {
    void operator()(IDAVProperty* p) const { p->Dispose(); }
};
struct StreamReleaser {
    void operator()(IStream* s) const { s->Release(); }
};

// The text of the property of `type` among a resource's properties, or empty text.
std::string PropertyText(IDAVResource& resource, DAVPropertyTypes type) {
    // The first non-null property of the requested type wins. A missing one yields empty text,
    // which `ls` prints as a blank column.
    VXArray<IDAVProperty*> properties = resource.GetProperties();
    for (int i = 0; i < properties.GetCount(); ++i) {
        if (properties[i] != nullptr && properties[i]->GetType() == type) {
            return Utf8(properties[i]->GetValue());
        }
    }
    return {};
}

// Trailing slashes are dropped first, so "/a/b/" gives "b"; "file" gives "file", and "/" gives
// empty text because the slash at index 0 is kept.
std::string BaseName(const std::string& uri) {
    std::string trimmed = uri;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

ShareCommands::ShareCommands(IDAVFileService& client, std::FILE* out, std::FILE* err)
    : m_client(client), m_out(out), m_err(err) {}

void ShareCommands::AddTo(CLI::App& app) {
    // A positive count in CLI11 sets both the minimum and the maximum, so a line needs exactly one
    // command.
    app.require_subcommand(1);
    // Each command's arguments live in the callback's captures until it runs.
    auto text = [](CLI::App* sub, const char* name, const char* what, bool required) {
        // add_option binds to `*value` by reference, so the shared string has to outlive parsing.
        // The callbacks copy the shared_ptr to keep it alive.
        auto value = std::make_shared<std::string>();
        auto* option = sub->add_option(name, *value, what);
        if (required) {
            option->required();
        }
        return value;
    };

    auto* ls = app.add_subcommand("ls", "List a folder of the share (default /)");
    auto lsUri = text(ls, "uri", "Folder or file on the share", false);
    auto recursive = std::make_shared<bool>(false);
    ls->add_flag("-R,--recursive", *recursive, "List every level below the folder");
    // An omitted uri parses as empty text, which lists the root "/".
    ls->callback([this, lsUri, recursive] { List(lsUri->empty() ? "/" : *lsUri, *recursive); });

    auto* get = app.add_subcommand("get", "Download a file of the share");
    auto getUri = text(get, "uri", "File on the share", true);
    auto getLocal =
        text(get, "local", "Local file to write (default: the file's name; - for standard output)",
             false);
    // An empty `local` is left for Get to replace with the file's base name.
    get->callback([this, getUri, getLocal] { Get(*getUri, *getLocal); });

    auto* put = app.add_subcommand("put", "Upload a local file into the share");
    auto putLocal = text(put, "local", "Local file to read", true);
    auto putUri = text(put, "uri", "Target on the share (default: /<the file's name>)", false);
    put->callback([this, putLocal, putUri] { Put(*putLocal, *putUri); });

    auto* rm = app.add_subcommand("rm", "Delete a file, or a folder with its content");
    auto rmUri = text(rm, "uri", "File or folder on the share", true);
    // The confirmation prints only if the client call returns. A throwing call skips it and
    // reaches the handlers in Run.
    rm->callback([this, rmUri] {
        m_client.Delete(ToVX(*rmUri));
        std::fprintf(m_out, "deleted %s\n", rmUri->c_str());
    });

    auto* mkdir = app.add_subcommand("mkdir", "Create a folder");
    auto mkdirUri = text(mkdir, "uri", "Folder to create", true);
    mkdir->callback([this, mkdirUri] {
        m_client.CreateDir(ToVX(*mkdirUri));
        std::fprintf(m_out, "created %s\n", mkdirUri->c_str());
    });

    // A single loop builds both `mv` and `cp`; `move` is captured by value, so each callback keeps
    // its own flag.
    for (const bool move : {true, false}) {
        auto* sub = app.add_subcommand(
            move ? "mv" : "cp", move ? "Move or rename a file or folder" : "Copy a file or folder");
        auto src = text(sub, "source", "What to move or copy", true);
        auto dest = text(sub, "destination", "Where it goes", true);
        auto force = std::make_shared<bool>(false);
        sub->add_flag("-f,--force", *force, "Replace what is at the destination");
        sub->callback([this, move, src, dest, force] {
            if (move) {
                m_client.Move(ToVX(*src), ToVX(*dest), *force);
            } else {
                m_client.Copy(ToVX(*src), ToVX(*dest), *force);
            }
            std::fprintf(m_out, "%s %s to %s\n", move ? "moved" : "copied", src->c_str(),
                         dest->c_str());
        });
    }

    auto* propget = app.add_subcommand("propget", "Show the custom properties of a resource");
    auto pgUri = text(propget, "uri", "File or folder on the share", true);
    auto pgName = text(propget, "name", "Only the property of this name", false);
    propget->callback([this, pgUri, pgName] { PropGet(*pgUri, *pgName); });

    auto* propset = app.add_subcommand("propset", "Set a custom property of a resource");
    auto psUri = text(propset, "uri", "File or folder on the share", true);
    auto psName = text(propset, "name", "Property name", true);
    auto psValue = text(propset, "value", "Property value", true);
    // The default namespace is "urn:vxhost:", and capture_default_str makes it appear in the help
    // text.
    auto psNs = std::make_shared<std::string>("urn:vxhost:");
    propset->add_option("--ns", *psNs, "XML namespace of the property")->capture_default_str();
    propset->callback(
        [this, psUri, psName, psNs, psValue] { PropSet(*psUri, *psName, *psNs, *psValue); });
}

// A fresh app per call keeps one line's parse results from carrying over to the next.
ExitCode ShareCommands::Run(const std::vector<std::string>& words, const std::string& program) {
    CLI::App app("Commands on the shared folder", program);
    AddTo(app);
    // CLI11's vector overload of `parse` expects the arguments in reverse order, taking them from
    // the back.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    // The first word names the command in error messages; an empty line leaves it empty.
    std::string command = words.empty() ? std::string() : words.front();
    try {
        // The commands' callbacks run inside `parse`, so their VXException and LocalFileError come
        // out here, too.
        app.parse(reversed);
        return ExitCode::Ok;
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), m_out);
        return ExitCode::Ok;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), m_out);
        return ExitCode::Ok;
    } catch (const CLI::ParseError& e) {
        std::fprintf(m_err, "%s: %s\n", program.c_str(), e.what());
        std::fprintf(m_err, "Run with --help for the commands and their arguments.\n");
        return ExitCode::Usage;
    } catch (const VXException& e) {
        std::fprintf(m_err, "%s: %s failed: %s (error code %d)\n", program.c_str(), command.c_str(),
                     Utf8(e.GetDescription()).c_str(), static_cast<int>(e.GetCode()));
        // The exit code follows the core's error code, so scripts can tell error kinds apart.
        return ExitCodeFor(e.GetCode());
    } catch (const LocalFileError& e) {
        std::fprintf(m_err, "%s: %s failed: %s\n", program.c_str(), command.c_str(), e.what());
        return ExitCode::LocalFileError;
    }
}

void ShareCommands::List(const std::string& uri, bool recursive) {
    // A depth of -1 asks for every level when recursive and 1 for the folder's children only. A
    // null result prints nothing.
    ResourcePtr root(m_client.Browse(ToVX(uri), recursive ? -1 : 1));
    if (!root) {
        return;
    }
    // The std::function lets the lambda call itself for subfolders. It captures by reference,
    // which is valid only within this call.
    std::function<void(IDAVResource&, const std::string&)> print = [&](IDAVResource& node,
                                                                       const std::string& indent) {
        VXArray<IDAVResource*> children = node.GetChildNodes();
        for (int i = 0; i < children.GetCount(); ++i) {
            IDAVResource* child = children[i];
            if (child == nullptr) {
                continue;
            }
            const bool folder = child->IsFolder();
            // Folders show "-" in place of a size.
            const std::string size =
                folder ? "-" : PropertyText(*child, DAVPropertyTypes::ContentLength);
            // The columns are the kind ('d' or '-'), the size right-aligned in 12, the
            // modification time left-aligned in 29, then the indent, the name and a slash for
            // folders.
            std::fprintf(m_out, "%c %12s  %-29s  %s%s%s\n", folder ? 'd' : '-', size.c_str(),
                         PropertyText(*child, DAVPropertyTypes::LastModified).c_str(),
                         indent.c_str(), BaseName(Utf8(child->GetURI())).c_str(),
                         folder ? "/" : "");
            if (recursive && folder) {
                print(*child, indent + "  ");
            }
        }
    };
    // A uri naming a file prints that file's own line instead of children.
    if (!root->IsFolder()) {
        std::fprintf(m_out, "- %12s  %-29s  %s\n",
                     PropertyText(*root, DAVPropertyTypes::ContentLength).c_str(),
                     PropertyText(*root, DAVPropertyTypes::LastModified).c_str(),
                     BaseName(Utf8(root->GetURI())).c_str());
        return;
    }
    print(*root, "");
}

void ShareCommands::Get(const std::string& uri, std::string local) {
    if (local.empty()) {
        local = BaseName(uri);
    }
    std::unique_ptr<IStream, StreamReleaser> stream(m_client.DownloadFile(ToVX(uri), 0, -1));
    // A null stream is reported as NotFound and not as an I/O error.
    if (!stream) {
        throw VXException(VXErrorCode::NotFound, ToVX("no content for " + uri).get());
    }
    STATSTG stat{};
    std::uint64_t total = 0;
    // A stream that cannot tell its length reports the largest size: the bar then shows bytes
    // without a total.
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) &&
        stat.cbSize.QuadPart < static_cast<std::uint64_t>(INT64_MAX)) {
        total = stat.cbSize.QuadPart;
    }
    const bool toStdout = local == "-";
    // Written to a temporary name and renamed at the end, so a failed download leaves no
    // partial file under the final name.
    const std::filesystem::path target(local);
    // For "report.txt" the bytes go to "report.txt.part"; with "-" this name is computed but never
    // opened.
    const std::filesystem::path partial = target.string() + ".part";
    // Standard output is written directly, with no partial file and no rename.
    std::FILE* file = toStdout ? stdout : std::fopen(partial.string().c_str(), "wb");
    if (file == nullptr) {
        throw LocalFileError("cannot write " + partial.string());
    }
    // Closes the local file and, unless the download completed, removes what was written.
    struct PartialFile {
        std::FILE* f;
        std::filesystem::path path;  // empty for standard output
        bool completed = false;
        ~PartialFile() {
            if (path.empty()) {
                return;
            }
            if (f != nullptr) {
                std::fclose(f);
            }
            if (!completed) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        }
    } closer{file, toStdout ? std::filesystem::path() : partial};
    ProgressBar bar("get " + uri, total, m_err);
    std::vector<char> chunk(kChunk);
    for (;;) {
        ULONG read = 0;
        // Reading stops on the first zero-byte read. A failed read throws, and the closer deletes
        // the partial file.
        const HRESULT hr = stream->Read(chunk.data(), kChunk, &read);
        if (FAILED(hr)) {
            bar.Finish(false);
            throw VXException(VXErrorCode::IOError, ToVX("reading " + uri + " failed").get());
        }
        if (read == 0) {
            break;
        }
        // A short write is a local failure, reported against whichever target is being written.
        if (std::fwrite(chunk.data(), 1, read, file) != read) {
            bar.Finish(false);
            throw LocalFileError("cannot write " +
                                 (toStdout ? std::string("standard output") : partial.string()));
        }
        bar.Advance(read);
    }
    if (!toStdout) {
        // The pointer is cleared before fclose so the destructor cannot close the file a second
        // time, even if fclose fails. The partial file is still removed then, because `completed`
        // is false.
        closer.f = nullptr;
        if (std::fclose(file) != 0) {
            bar.Finish(false);
            throw LocalFileError("cannot write " + partial.string());
        }
        std::error_code ec;
        std::filesystem::rename(partial, target, ec);
        // `completed` becomes true only after a successful rename; otherwise the closer deletes
        // the partial file.
        closer.completed = !ec;
        if (ec) {
            bar.Finish(false);
            throw LocalFileError("cannot rename " + partial.string() + " to " + target.string() +
                                 ": " + ec.message());
        }
    }
    // On standard output, this point is reached without any close or rename.
    bar.Finish(true);
}

void ShareCommands::Put(const std::string& local, std::string uri) {
    std::error_code ec;
    // A missing path sets `ec`; a path that exists but is not a regular file leaves `ec` clear and
    // gets "not a file".
    const auto size = std::filesystem::file_size(local, ec);
    if (ec || !std::filesystem::is_regular_file(local)) {
        throw LocalFileError("cannot read " + local + (ec ? ": " + ec.message() : ": not a file"));
    }
    if (uri.empty()) {
        // The target defaults to the root of the share: "docs/a.txt" uploads to "/a.txt".
        uri = "/" + std::filesystem::path(local).filename().string();
    }
    IStream* file = nullptr;
    try {
        // The core's exception is rethrown as a LocalFileError, so Run reports it with the
        // local-file exit code.
        file = HostKit::FileIStream::Open(local, HostKit::FileIStream::Access::Read);
    } catch (const VXException& e) {
        throw LocalFileError("cannot read " + local + ": " + Utf8(e.GetDescription()));
    }
    ProgressBar bar("put " + uri, size, m_err);
    // The bar is declared before the counting stream and is used by it, so it must outlive every
    // Read the upload makes.
    IStream* counted = ProgressIStream::Create(file, bar);
    // From here on, the file stream lives only through the counting stream's reference.
    file->Release();  // the counting stream holds its own reference
    try {
        // A successful upload ends the caller's reference; a failed one leaves it here.
        m_client.UploadFile(ToVX(uri), counted);
    } catch (...) {
        // On failure the counting stream still holds a reference; releasing it here also releases
        // the file stream.
        counted->Release();
        bar.Finish(false);
        throw;
    }
    bar.Finish(true);
}

void ShareCommands::PropGet(const std::string& uri, const std::string& name) {
    // The names alone come from GetAdvPropertyNames; the values come with the resource.
    DAVPropertyTypes custom = DAVPropertyTypes::Custom;
    // Only Custom properties are requested, one type in the array. A null resource leaves the list
    // empty.
    ResourcePtr resource(m_client.QueryAdvProperties(ToVX(uri), &custom, 1));
    VXArray<IDAVProperty*> properties =
        resource ? resource->GetProperties() : VXArray<IDAVProperty*>();
    bool found = false;
    for (int i = 0; i < properties.GetCount(); ++i) {
        IDAVProperty* p = properties[i];
        // Null entries and non-custom types are skipped; with a name given, only exact matches
        // print.
        if (p == nullptr || p->GetType() != DAVPropertyTypes::Custom ||
            (!name.empty() && Utf8(p->GetName()) != name)) {
            continue;
        }
        found = true;
        // Each property prints as "{NAMESPACE}NAME = VALUE".
        std::fprintf(m_out, "{%s}%s = %s\n", Utf8(p->GetXmlNamespace()).c_str(),
                     Utf8(p->GetName()).c_str(), Utf8(p->GetValue()).c_str());
    }
    // Asking for a name that is absent is an error, while an unnamed query with no properties
    // prints nothing.
    if (!name.empty() && !found) {
        throw VXException(VXErrorCode::NotFound,
                          ToVX(uri + " has no property named " + name).get());
    }
}

void ShareCommands::PropSet(const std::string& uri, const std::string& name, const std::string& ns,
                            const std::string& value) {
    std::unique_ptr<IDAVProperty, PropertyDisposer> property(
        CreateDAVCustomProperty(ToVX(name).get(), ToVX(ns).get()));
    // The property is disposed at the end of this function, after SetProperty has returned.
    property->SetValue(ToVX(value));
    m_client.SetProperty(ToVX(uri), property.get());
    std::fprintf(m_out, "set {%s}%s on %s\n", ns.c_str(), name.c_str(), uri.c_str());
}

std::vector<std::string> ShareCommands::SplitLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
                word += line[++i];
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Marking the word here makes an empty pair of quotes produce an empty word.
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // Quotes left open at the end of the line make the whole line an error; no words are returned.
    if (quote != 0) {
        throw std::invalid_argument("unclosed quote");
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

}  // namespace Vixora::VXHost
