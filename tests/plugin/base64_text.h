// The base64 text the plug-in's events carry for a picture file's bytes, worked out apart from
// the plug-in's own encoder.
#pragma once

#include <string>

std::string Base64(const std::string& bytes);
