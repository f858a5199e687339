// Small owners over the MSXML DOM, enough to walk the rich-edit clipboard XML. The caller has
// entered a COM apartment.
#pragma once

#include "common/com_owners.h"

#include <msxml2.h>

#include <string>

class CXmlNode {
public:
    CXmlNode() = default;
    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;

    // The first child named exactly name; node is emptied when there is none.
    bool FindChild(const wchar_t* name, CXmlNode& node) const;
    // The next sibling named exactly name; node may be this node itself.
    bool FindNextSibling(const wchar_t* name, CXmlNode& node) const;
    // "" when the attribute or the node is missing.
    std::wstring GetAttribute(const wchar_t* name) const;
    // Read as _wtoi reads: 0 without digits or without the attribute.
    int GetAttributeInt(const wchar_t* name) const;
    // Takes over the caller's reference.
    void Attach(IXMLDOMNode* node);
    void Release();

private:
    win::com_ptr<IXMLDOMNode> m_node;
};

class CXmlDocument {
public:
    CXmlDocument() = default;
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Parses the text without fetching anything external; a text with a DTD is refused. false
    // leaves no document held.
    bool LoadXml(const wchar_t* text);
    bool SelectSingleNode(const wchar_t* path, CXmlNode& node) const;
    void Release();

private:
    win::com_ptr<IXMLDOMDocument2> m_document;
};
