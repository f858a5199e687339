// The command record: every command text that reaches the host is parsed into one.
#pragma once

#include "host/json_object.h"

#include <cstdint>
#include <string>

struct CaptureParam : CJsonObjectBase {
    // -1: parsed and taken no further; any other value runs a capture.
    int CmdType = 0;
    int IsGBK = 0;
    std::string AuthKey;
    int Pensize = 0;
    int DrawType = 0;
    // The engine takes the low 32 bits of the colours.
    uint64_t TrackColor = 0;
    uint64_t EditBorderColor = 0;
    int Transparent = 0;
    std::string SetSaveName;
    std::string SetMagnifierLogoText;
    std::string SetWatermarkPictureTypeEx;
    // Base64 text of a PNG picture.
    std::string SetWatermarkPicturePath;
    std::string SetWatermarkTextTypeEx;
    std::string SetWatermarkTextValue;
    std::string SetToolbarText;
    std::string MoreInfo;
    int MosaicType = 1;
    // The capture file's name.
    std::string DefaultPath;
    int HideCurrentWindow = 0;
    int AutoCaptureFlag = 0;
    int x = 0;
    int y = 0;
    int Width = 0;
    int Height = 0;
    // Read at start-up only.
    int ListenPort = 0;
    int IsSSL = 0;

    CaptureParam();
    void RegisterProperties() override;
};
