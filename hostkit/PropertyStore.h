// PropertyStore: the custom DAV properties of a folder's resources, kept in one sidecar file.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hostkit/DAVProperty.h"

namespace Vixora::HostKit {

// Properties by resource key (FolderPath::Uri(): "/a/b"), each identified by name and namespace.
// The whole store lives in memory and in `file`, which every change rewrites (a temporary file
// beside it, then a rename, so a crash leaves the old or the new store, never half of one).
// A store file that is missing, a symbolic link or unreadable reads as empty; a malformed line
// is skipped.
//
// Not thread-safe: the owner (FolderFileService) holds its mutex around every call.
class PropertyStore {
public:
    explicit PropertyStore(std::filesystem::path file);

    std::vector<DAVPropertyValue> Get(const std::string& key) const;
    // Adds each of `values` in order, replacing a property of the same name and namespace; one
    // write of the store for all. Throws VXException IOError when the store cannot be written
    // (then nothing changed).
    void Set(const std::string& key, const std::vector<DAVPropertyValue>& values);
    // Removes the properties of those names and namespaces (values are not compared); a missing
    // one is no error. One write of the store for all.
    void Remove(const std::string& key, const std::vector<DAVPropertyValue>& names);
    // Resource trees: the key and every key below it ("/a" and "/a/...").
    void RemoveTree(const std::string& key);
    void MoveTree(const std::string& from, const std::string& to);
    void CopyTree(const std::string& from, const std::string& to);

private:
    using Entries = std::map<std::string, std::vector<DAVPropertyValue>>;

    static bool InTree(const std::string& key, const std::string& root);
    void Load();
    // Writes `entries` to the file and, once written, makes them the store's.
    void Commit(Entries entries);

    const std::filesystem::path m_file;
    Entries m_entries;
};

}  // namespace Vixora::HostKit
