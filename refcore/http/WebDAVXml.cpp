// Namespace-aware reading and writing of WebDAV XML bodies over pugixml.
#include "refcore/http/WebDAVXml.h"

#include <cstring>
#include <set>
#include <sstream>

namespace Vixora::RefCore {

namespace {

// The prefix is the text before the first colon of a qualified name, or "" when there is none:
// "D:prop" gives "D" and "prop" gives "".
std::string PrefixOf(const char* qualified) {
    const char* colon = std::strchr(qualified, ':');
    return colon ? std::string(qualified, colon) : std::string();
}

// The namespace bound to `prefix` where `node` stands ("" for none).
std::string Resolve(pugi::xml_node node, const std::string& prefix) {
    // An empty prefix stands for the default namespace, which is declared by a bare xmlns
    // attribute.
    const std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // The walk climbs only through elements and stops at the document node, so a prefix nobody
    // declared reaches the fallback below.
    for (; node && node.type() == pugi::node_element; node = node.parent()) {
        if (auto a = node.attribute(attr.c_str())) {
            return a.value();
        }
    }
    // The xml prefix is bound without any declaration; any other undeclared prefix resolves to "".
    return prefix == "xml" ? "http://www.w3.org/XML/1998/namespace" : "";
}

// Declares on `copy` (a copy of `original`) every prefix used in its subtree that the subtree
// does not declare itself.
void DeclareUsed(const pugi::xml_node& original, pugi::xml_node copy) {
    // Gathers the prefixes of element names and of attributes other than declarations, from the
    // element and every descendant.
    std::set<std::string> prefixes;
    struct Walker : pugi::xml_tree_walker {
        std::set<std::string>* out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_element) {
                out->insert(PrefixOf(n.name()));
                for (auto a : n.attributes()) {
                    const std::string p = PrefixOf(a.name());
                    if (!p.empty() && p != "xmlns") {
                        out->insert(p);
                    }
                }
            }
            return true;
        }
    } walker;
    walker.out = &prefixes;
    // traverse visits only descendants and never the node it starts from, so the element's own
    // name and attributes are gathered here first.
    prefixes.insert(PrefixOf(original.name()));
    for (auto a : original.attributes()) {
        const std::string p = PrefixOf(a.name());
        if (!p.empty() && p != "xmlns") {
            prefixes.insert(p);
        }
    }
    pugi::xml_node(original).traverse(walker);
    for (const auto& p : prefixes) {
        if (p == "xml") {
            continue;
        }
        const std::string attr = p.empty() ? "xmlns" : "xmlns:" + p;
        // Only the copy's root is checked for an existing declaration; a missing one is resolved
        // from the original's place in its source tree.
        if (!copy.attribute(attr.c_str())) {
            const std::string ns = Resolve(original, p);
            // An unbound default namespace is still written as xmlns="" so the copy states that it
            // has none, while an unbound named prefix gets nothing.
            if (!ns.empty() || p.empty()) {
                copy.append_attribute(attr.c_str()) = ns.c_str();
            }
        }
    }
}

}  // namespace

bool WebDAVXml::Parse(const std::string& text, pugi::xml_document& doc, std::size_t maxDepth) {
    // parse_doctype keeps a DOCTYPE as a node, which lets the loop below see it and refuse the
    // document.
    const auto result =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype);
    if (!result) {
        return false;
    }
    for (auto node : doc.children()) {
        if (node.type() == pugi::node_doctype) {
            return false;
        }
    }
    // Namespaces must be well-formed too: a prefix is declared before use and never bound to
    // the empty name. The walk stops at the first element too deep, before its prefix is
    // resolved up through its ancestors.
    struct Checker : pugi::xml_tree_walker {
        bool valid = true;
        std::size_t maxDepth = 0;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() != pugi::node_element) {
                return true;
            }
            // depth() is 0 for the document element. With maxDepth 2, its child (1) passes and a
            // grandchild (2) is refused.
            if (static_cast<std::size_t>(depth()) >= maxDepth) {
                valid = false;
                return false;
            }
            for (auto a : n.attributes()) {
                // A prefix bound to "" marks the document invalid, but the prefix check below
                // still runs; only the return value ends the walk.
                if (std::strncmp(a.name(), "xmlns:", 6) == 0 && *a.value() == '\0') {
                    valid = false;
                }
            }
            const std::string prefix = PrefixOf(n.name());
            // Only element prefixes are checked here; attribute prefixes are not resolved.
            if (!prefix.empty() && prefix != "xml" && Resolve(n, prefix).empty()) {
                valid = false;
            }
            return valid;
        }
    } checker;
    checker.maxDepth = maxDepth;
    doc.traverse(checker);
    // A document whose only root nodes are comments or processing instructions is refused as well.
    return checker.valid && static_cast<bool>(doc.document_element());
}

WebDAVXml::Name WebDAVXml::NameOf(const pugi::xml_node& element) {
    const char* qualified = element.name();
    const char* colon = std::strchr(qualified, ':');
    // pugixml keeps names qualified, so the local part is the text after the first colon, and an
    // unprefixed name takes the default namespace in scope.
    return Name{Resolve(element, PrefixOf(qualified)), colon ? colon + 1 : qualified};
}

pugi::xml_node WebDAVXml::Child(const pugi::xml_node& parent, const char* ns, const char* local) {
    for (auto c : parent.children()) {
        // Matching uses resolved namespaces, so D:prop and x:prop bound to the same URI both
        // match.
        if (c.type() == pugi::node_element && NameOf(c).Is(ns, local)) {
            return c;
        }
    }
    return {};
}

std::string WebDAVXml::ValueOf(const pugi::xml_node& element) {
    bool hasElements = false;
    for (auto c : element.children()) {
        // Any child element switches to serialization, and text beside it then goes out as markup
        // along with the elements.
        hasElements = hasElements || c.type() == pugi::node_element;
    }
    if (!hasElements) {
        std::string text;
        for (auto c : element.children()) {
            // Comments are dropped; text and CDATA are joined in order.
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
                text += c.value();
            }
        }
        return text;
    }
    pugi::xml_document fragment;
    for (auto c : element.children()) {
        // Each copy stands at the fragment's top, away from its ancestors' xmlns declarations,
        // which DeclareUsed restates on each copied element.
        auto copy = fragment.append_copy(c);
        if (c.type() == pugi::node_element) {
            DeclareUsed(c, copy);
        }
    }
    std::ostringstream out;
    // format_raw adds no indentation, so the value's own whitespace survives unchanged.
    fragment.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

std::string WebDAVXml::Serialize(const pugi::xml_node& element) {
    pugi::xml_document fragment;
    auto copy = fragment.append_copy(element);
    DeclareUsed(element, copy);
    std::ostringstream out;
    fragment.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

void WebDAVXml::AppendValue(pugi::xml_node element, const std::string& value) {
    // A value that starts with '<' but fails to parse as a fragment falls back to text, which is
    // escaped when saved.
    if (!value.empty() && value.front() == '<') {
        pugi::xml_document fragment;
        if (fragment.load_buffer(value.data(), value.size(),
                                 pugi::parse_default | pugi::parse_fragment)) {
            for (auto c : fragment.children()) {
                element.append_copy(c);
            }
            return;
        }
    }
    // This sets the element's first text child, creating one when it has none.
    element.text() = value.c_str();
}

std::string WebDAVXml::Save(const pugi::xml_document& doc) {
    std::ostringstream out;
    // The declaration is written by hand, since format_no_declaration keeps pugixml from writing
    // its own.
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

}  // namespace Vixora::RefCore
