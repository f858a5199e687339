/*
 * Finds a type's description by splitting the MIME description at each ';' and each entry at its
 * first two ':'; an entry with fewer than two colons is skipped.
 */
#include "plugin/plugin_identity.h"

std::string GetPluginDescription(const std::string& mimeType)
{
    const std::string entries = kPluginMimeDescription;
    for (size_t start = 0; start < entries.size();) {
        size_t end = entries.find(';', start);
        if (end == std::string::npos)
            end = entries.size();
        std::string entry = entries.substr(start, end - start);
        start = end + 1;
        size_t typeEnd = entry.find(':');
        size_t extensionsEnd = typeEnd == std::string::npos ? std::string::npos : entry.find(':', typeEnd + 1);
        // For the entry "a/b::Text", typeEnd is 3 and extensionsEnd is 4, so for type "a/b" the
        // text from index 5, "Text", is returned.
        if (extensionsEnd != std::string::npos && entry.substr(0, typeEnd) == mimeType)
            return entry.substr(extensionsEnd + 1);
    }
    return kUnknownDescription;
}
