// The resources and exports the built plug-in library carries: version block, string 100, the
// manifest, the type library and registry scripts, and the export ordinals.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/plugin_install.h"

namespace {

// The library is looked for in the test program's own folder.
std::wstring LibraryPath()
{
    return TestProgramFolder() + L"\\npTuraVekCapture.dll";
}

// Each test gets its own load of the library as a data file, mapped for its resources only. SetUp
// turns a missing library into a failed test, and TearDown frees it.
class LibraryResources : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(m_module, nullptr); }
    void TearDown() override
    {
        if (m_module)
            ::FreeLibrary(m_module);
    }

    // Gives the resource's bytes and size, or {nullptr, 0} when it is absent, so a test can also
    // check that one is missing. The pointer lives as long as the module.
    std::pair<const BYTE*, DWORD> Resource(LPCWSTR type, LPCWSTR name) const
    {
        HRSRC info = ::FindResourceW(m_module, name, type);
        if (!info)
            return {nullptr, 0};
        return {static_cast<const BYTE*>(::LockResource(::LoadResource(m_module, info))),
                ::SizeofResource(m_module, info)};
    }

    HMODULE m_module = ::LoadLibraryExW(LibraryPath().c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
};

// One node of a version block: key, text value (for text nodes) and children, in file order.
struct VersionNode {
    std::wstring key;
    std::wstring text;
    std::vector<VersionNode> children;
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
size_t Align4(size_t offset)
{
    return (offset + 3) & ~size_t(3);
}

// Reads one version node and its children recursively. The header is three WORDs (total length,
// value length, type), followed by a null-ended UTF-16 key, padding to 4, the value, padding, and
// then children up to start + length. For example, "VS_VERSION_INFO" at offset 6 takes 32 bytes
// with its null, so 38 rounds to 40. next is the node's declared end, which lets the caller skip
// any trailing padding.
VersionNode ParseVersionNode(const BYTE* base, size_t offset, size_t& next)
{
    auto word = [&](size_t at) { return *reinterpret_cast<const WORD*>(base + at); };
    const size_t start = offset;
    const WORD length = word(offset);
    const WORD valueLength = word(offset + 2);
    const WORD type = word(offset + 4);
    VersionNode node;
    offset += 6;
    for (const wchar_t* key = reinterpret_cast<const wchar_t*>(base + offset); *key; ++key)
        node.key += *key;
    offset = Align4(offset + (node.key.size() + 1) * sizeof(wchar_t));
    if (type == 1 && valueLength > 0) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(base + offset);
        // wcsnlen keeps the text within valueLength and leaves out the null that valueLength
        // counts.
        node.text.assign(text, wcsnlen(text, valueLength));
    }
    // For text nodes (type 1) the value length counts characters, so it is doubled; for binary
    // values such as the fixed info it counts bytes.
    offset = Align4(offset + (type == 1 ? valueLength * sizeof(wchar_t) : valueLength));
    while (offset < start + length) {
        size_t childEnd = 0;
        node.children.push_back(ParseVersionNode(base, offset, childEnd));
        // Each child starts on a 4-byte boundary after the one before it.
        offset = Align4(childEnd);
    }
    next = start + length;
    return node;
}

TEST_F(LibraryResources, VersionBlockHoldsTheFixedValues)
{
    auto [data, size] = Resource(RT_VERSION, MAKEINTRESOURCEW(1));
    ASSERT_NE(data, nullptr);
    // VerQueryValueW reads from a heap copy instead of the mapped resource itself.
    std::vector<BYTE> copy(data, data + size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    WORD* translation = nullptr;
    UINT translationSize = 0;
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &translationSize));
    // Four bytes hold one language and code-page pair of two WORDs.
    ASSERT_EQ(translationSize, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    // Together the two words give the "040904e4" string table key checked in the next test.
    EXPECT_EQ(translation[1], 0x04E4);
}

TEST_F(LibraryResources, VersionStringsComeInTheirOrderWithTheirValues)
{
    auto [data, size] = Resource(RT_VERSION, MAKEINTRESOURCEW(1));
    ASSERT_NE(data, nullptr);
    size_t end = 0;
    VersionNode root = ParseVersionNode(data, 0, end);
    ASSERT_EQ(root.key, L"VS_VERSION_INFO");
    // The parsed root must end within the resource's size.
    ASSERT_LE(end, size);
    const VersionNode* table = nullptr;
    // The loop skips VarFileInfo and takes the only table under StringFileInfo.
    for (const VersionNode& child : root.children)
        if (child.key == L"StringFileInfo" && child.children.size() == 1)
            table = &child.children[0];
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->key, L"040904e4");

    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"CompanyName", L"RTVos"},
        {L"FileDescription", L"TuraVekCapture for Browser"},
        {L"FileVersion", L"1.0.0.0"},
        {L"LegalCopyright", L"Copyright (C) RTVos"},
        {L"InternalName", L"npTuraVekCapture"},
        {L"OriginalFilename", L"npTuraVekCapture"},
        {L"ProductName", L"TuraVekCapture"},
        {L"ProductVersion", L"1.0.0.0"},
        {L"FileExtents", L""},
        {L"FileOpenName", L"TuraVekCapture_x86_64"},
        {L"MIMEType", L"application/x-sonvikcaptureTURAVEK"},
    };
    std::vector<std::pair<std::wstring, std::wstring>> actual;
    for (const VersionNode& entry : table->children)
        actual.emplace_back(entry.key, entry.text);
    // Comparing the vectors checks the order of the entries as well as their values, including the
    // empty FileExtents.
    EXPECT_EQ(actual, expected);
}

TEST_F(LibraryResources, String100IsTheProjectName)
{
    wchar_t text[64] = {};
    // LoadStringW returns the number of characters copied, or 0 when string 100 is missing.
    ASSERT_GT(::LoadStringW(m_module, 100, text, 64), 0);
    EXPECT_STREQ(text, L"npTuraVekCapture");
}

TEST_F(LibraryResources, ManifestTwoAsksToRunAsInvokerWithoutUiAccess)
{
    auto [data, size] = Resource(RT_MANIFEST, MAKEINTRESOURCEW(2));
    ASSERT_NE(data, nullptr);
    // The manifest is searched as raw bytes for this exact element, so both the attribute order
    // and the spacing have to match.
    std::string manifest(reinterpret_cast<const char*>(data), size);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos);
    // The manifest must sit under id 2 only.
    EXPECT_EQ(Resource(RT_MANIFEST, MAKEINTRESOURCEW(1)).first, nullptr);
}

TEST_F(LibraryResources, TypeLibraryAndBothRegistryScriptsAreEmbedded)
{
    auto [typeLibrary, typeLibrarySize] = Resource(L"TYPELIB", MAKEINTRESOURCEW(1));
    ASSERT_NE(typeLibrary, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(typeLibrary), 4), "MSFT");
    // A missing script reports its id through the streamed message.
    for (WORD script : {101, 103}) {
        auto [text, textSize] = Resource(L"REGISTRY", MAKEINTRESOURCEW(script));
        ASSERT_NE(text, nullptr) << script;
        EXPECT_GT(textSize, 0u);
    }
}

TEST(LibraryExports, EachEntryPointHasItsOrdinalAndTheModuleNameIsTheLibrarysFile)
{
    // Unlike the fixture, this loads the library as code, so its exports resolve to real
    // addresses.
    HMODULE module = ::LoadLibraryW(LibraryPath().c_str());
    ASSERT_NE(module, nullptr);
    const char* const names[] = {"NP_GetEntryPoints", "NP_Initialize",     "NP_Shutdown",
                                 "DllCanUnloadNow",   "DllGetClassObject", "DllInstall",
                                 "DllRegisterServer", "DllUnregisterServer"};
    // Ordinal n belongs to names[n - 1], and looking it up by ordinal must give the same address
    // as looking it up by name.
    for (WORD ordinal = 1; ordinal <= 8; ++ordinal) {
        FARPROC byName = ::GetProcAddress(module, names[ordinal - 1]);
        ASSERT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(::GetProcAddress(module, MAKEINTRESOURCEA(ordinal)), byName) << names[ordinal - 1];
    }

    // Walks the headers of the mapped image: e_lfanew leads to the NT headers, whose export entry
    // gives the directory's offset from the module base.
    auto base = reinterpret_cast<const BYTE*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "npTuraVekCapture.dll");
    // A base of 1 with 8 functions covers ordinals 1 to 8 with no gaps, and every function has a
    // name.
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 8u);
    EXPECT_EQ(exports->NumberOfNames, 8u);
    ::FreeLibrary(module);
}

} // namespace
