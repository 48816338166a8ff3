// ShareCommands: ls, get, put, rm, mkdir, mv, cp, propget and propset against a DAV client.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/IDAVFileService.h"
#include "vxhost/ExitCode.h"

namespace CLI {
class App;
}

namespace Vixora::VXHost {

// A local file named on the command line cannot be read or written.
class LocalFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one command line (words as a shell splits them) against the client. The client is
// borrowed and used from the calling thread only. Results go to `out`, failures and progress to
// `err`, each failure as one line that says what failed and why.
class ShareCommands {
public:
    ShareCommands(IDAVFileService& client, std::FILE* out, std::FILE* err);

    // Parses and runs `words` ("get", "/a.txt", "a.txt"); `program` names the command in help.
    ExitCode Run(const std::vector<std::string>& words, const std::string& program);

    // Every command with its arguments registered on `app`; used to parse and for --help.
    void AddTo(CLI::App& app);

    // Splits a script line into words: blanks separate, double or single quotes group, a
    // backslash escapes the next character. Throws std::invalid_argument on an open quote.
    static std::vector<std::string> SplitLine(const std::string& line);

private:
    void List(const std::string& uri, bool recursive);
    void Get(const std::string& uri, std::string local);
    void Put(const std::string& local, std::string uri);
    void PropGet(const std::string& uri, const std::string& name);
    void PropSet(const std::string& uri, const std::string& name, const std::string& ns,
                 const std::string& value);

    IDAVFileService& m_client;
    std::FILE* m_out;
    std::FILE* m_err;
};

}  // namespace Vixora::VXHost
