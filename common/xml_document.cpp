/*
 * Wraps the MSXML DOM behind COM and BSTR owners. CXmlDocument::LoadXml parses synchronously with
 * external resolution, validation and DTDs turned off, and keeps the document only when no
 * document type was read. SelectSingleNode hands an XPath hit to a CXmlNode. From there FindChild
 * and FindNextSibling walk sibling chains through FindFrom, matching exact node names. Each
 * CXmlNode holds one reference, and Attach releases the one it held before.
 */
#include "common/xml_document.h"

#include <cwchar>
#include <cstdlib>

#include <initguid.h>

// mingw-w64 has no import library for the MSXML GUIDs.
DEFINE_GUID(CLSID_XmlDomDocument, 0xF6D90F11, 0x9C73, 0x11D3, 0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4);
DEFINE_GUID(IID_XmlDomDocument2, 0x2933BF95, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

namespace {

bool HasName(IXMLDOMNode* node, const wchar_t* name)
{
    win::unique_bstr nodeName;
    if (FAILED(node->get_nodeName(nodeName.put())))
        return false;
    // A null BSTR stands for the empty name, so it is compared as "".
    return wcscmp(nodeName ? nodeName.get() : L"", name) == 0;
}

// Walks from first through its following siblings; every node passed over is released.
bool FindFrom(win::com_ptr<IXMLDOMNode> current, const wchar_t* name, CXmlNode& node)
{
    // current is taken by value, so each node passed over is released when it is replaced or when
    // the function returns.
    while (current) {
        if (HasName(current.get(), name)) {
            node.Attach(current.release());
            return true;
        }
        win::com_ptr<IXMLDOMNode> next;
        // At the end of the chain the call returns S_FALSE; anything but S_OK ends the walk.
        if (current->get_nextSibling(next.put()) != S_OK)
            break;
        current = std::move(next);
    }
    // Without a match the output is emptied rather than left holding an earlier node.
    node.Release();
    return false;
}

// The rich-edit format needs no DTD, and a DTD's entities could name anything: refuse them.
bool ProhibitDtd(IXMLDOMDocument2* document)
{
    win::unique_bstr name(SysAllocString(L"ProhibitDTD"));
    if (!name)
        return false;
    VARIANT prohibit;
    VariantInit(&prohibit);
    V_VT(&prohibit) = VT_BOOL;
    V_BOOL(&prohibit) = VARIANT_TRUE;
    return SUCCEEDED(document->setProperty(name.get(), prohibit));
}

// Parsers that ignore ProhibitDTD still report the document type they read.
bool HasDocumentType(IXMLDOMDocument2* document)
{
    win::com_ptr<IXMLDOMDocumentType> type;
    // A failed query counts as having a document type, so an unknown answer refuses the text.
    return FAILED(document->get_doctype(type.put())) || type;
}

} // namespace

bool CXmlNode::FindChild(const wchar_t* name, CXmlNode& node) const
{
    win::com_ptr<IXMLDOMNode> first;
    // Without a node or without children, first stays empty, and FindFrom only empties the output.
    if (m_node && m_node->get_firstChild(first.put()) != S_OK)
        first.reset();
    return FindFrom(std::move(first), name, node);
}

bool CXmlNode::FindNextSibling(const wchar_t* name, CXmlNode& node) const
{
    win::com_ptr<IXMLDOMNode> next;
    // The sibling is fetched before FindFrom touches the output, so the output may be this very
    // node: its old reference goes only once the sibling is held.
    if (m_node && m_node->get_nextSibling(next.put()) != S_OK)
        next.reset();
    return FindFrom(std::move(next), name, node);
}

std::wstring CXmlNode::GetAttribute(const wchar_t* name) const
{
    if (!m_node)
        return std::wstring();
    win::com_ptr<IXMLDOMNamedNodeMap> attributes;
    // Nodes without an attribute map give a non-S_OK result or a null map; both read as "".
    if (m_node->get_attributes(attributes.put()) != S_OK || !attributes)
        return std::wstring();
    win::unique_bstr attributeName(SysAllocString(name));
    win::com_ptr<IXMLDOMNode> attribute;
    if (!attributeName || attributes->getNamedItem(attributeName.get(), attribute.put()) != S_OK || !attribute)
        return std::wstring();
    win::unique_bstr text;
    if (FAILED(attribute->get_text(text.put())) || !text)
        return std::wstring();
    // The length comes from SysStringLen, so embedded NULs are kept.
    return std::wstring(text.get(), SysStringLen(text.get()));
}

int CXmlNode::GetAttributeInt(const wchar_t* name) const
{
    // For example, "12px" gives 12 and "px" gives 0.
    return _wtoi(GetAttribute(name).c_str());
}

void CXmlNode::Attach(IXMLDOMNode* node)
{
    m_node.reset(node);
}

void CXmlNode::Release()
{
    m_node.reset();
}

bool CXmlDocument::LoadXml(const wchar_t* text)
{
    // Releasing first means any failure below leaves no document held.
    Release();
    win::com_ptr<IXMLDOMDocument2> document;
    if (FAILED(CoCreateInstance(CLSID_XmlDomDocument, nullptr, CLSCTX_INPROC_SERVER, IID_XmlDomDocument2,
                                reinterpret_cast<void**>(document.put()))))
        return false;
    // Synchronous loading makes loadXML finish parsing before it returns, so loaded can be checked
    // at once.
    if (FAILED(document->put_async(VARIANT_FALSE)) || FAILED(document->put_resolveExternals(VARIANT_FALSE)) ||
        FAILED(document->put_validateOnParse(VARIANT_FALSE)) || !ProhibitDtd(document.get()))
        return false;
    win::unique_bstr source(SysAllocString(text ? text : L""));
    if (!source)
        return false;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A parse error can come back as a success code with loaded false, so both are checked.
    if (FAILED(document->loadXML(source.get(), &loaded)) || loaded != VARIANT_TRUE || HasDocumentType(document.get()))
        return false;
    // The new document replaces the empty one only after every check has passed.
    m_document = std::move(document);
    return true;
}

bool CXmlDocument::SelectSingleNode(const wchar_t* path, CXmlNode& node) const
{
    node.Release();
    if (!m_document)
        return false;
    win::unique_bstr query(SysAllocString(path));
    IXMLDOMNode* found = nullptr;
    // A node returned alongside a result other than S_OK is released; S_FALSE means nothing
    // matched.
    if (!query || m_document->selectSingleNode(query.get(), &found) != S_OK) {
        if (found)
            found->Release();
        return false;
    }
    node.Attach(found);
    return found != nullptr;
}

void CXmlDocument::Release()
{
    m_document.reset();
}
