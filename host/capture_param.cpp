/*
 * Binds each field of the command record to its JSON key, so that the JSON base class can fill the
 * record when a command text is parsed. The constructor does the registering, so every new record
 * is ready to parse. Counts and flags are read as int, texts as strings, and the two colours into
 * 64-bit unsigned fields.
 */
#include "host/capture_param.h"

CaptureParam::CaptureParam() { RegisterProperties(); }

// A field is filled only when the command uses exactly the key given here. Renaming a key makes
// that field keep its default.
void CaptureParam::RegisterProperties()
{
    SetProperty("CmdType", JSON_TYPE_INT, &CmdType, JSON_TYPE_INT);
    SetProperty("IsGBK", JSON_TYPE_INT, &IsGBK, JSON_TYPE_INT);
    SetProperty("AuthKey", JSON_TYPE_STRING, &AuthKey, JSON_TYPE_INT);
    SetProperty("Pensize", JSON_TYPE_INT, &Pensize, JSON_TYPE_INT);
    SetProperty("DrawType", JSON_TYPE_INT, &DrawType, JSON_TYPE_INT);
    // The 64-bit type must match the uint64_t field whose address is passed.
    SetProperty("TrackColor", JSON_TYPE_UINT64, &TrackColor, JSON_TYPE_INT);
    SetProperty("EditBorderColor", JSON_TYPE_UINT64, &EditBorderColor, JSON_TYPE_INT);
    SetProperty("Transparent", JSON_TYPE_INT, &Transparent, JSON_TYPE_INT);
    SetProperty("SetSaveName", JSON_TYPE_STRING, &SetSaveName, JSON_TYPE_INT);
    SetProperty("SetMagnifierLogoText", JSON_TYPE_STRING, &SetMagnifierLogoText, JSON_TYPE_INT);
    SetProperty("SetWatermarkPictureTypeEx", JSON_TYPE_STRING, &SetWatermarkPictureTypeEx, JSON_TYPE_INT);
    SetProperty("SetWatermarkPicturePath", JSON_TYPE_STRING, &SetWatermarkPicturePath, JSON_TYPE_INT);
    SetProperty("SetWatermarkTextTypeEx", JSON_TYPE_STRING, &SetWatermarkTextTypeEx, JSON_TYPE_INT);
    SetProperty("SetWatermarkTextValue", JSON_TYPE_STRING, &SetWatermarkTextValue, JSON_TYPE_INT);
    SetProperty("SetToolbarText", JSON_TYPE_STRING, &SetToolbarText, JSON_TYPE_INT);
    SetProperty("MoreInfo", JSON_TYPE_STRING, &MoreInfo, JSON_TYPE_INT);
    SetProperty("DefaultPath", JSON_TYPE_STRING, &DefaultPath, JSON_TYPE_INT);
    SetProperty("HideCurrentWindow", JSON_TYPE_INT, &HideCurrentWindow, JSON_TYPE_INT);
    SetProperty("AutoCaptureFlag", JSON_TYPE_INT, &AutoCaptureFlag, JSON_TYPE_INT);
    SetProperty("x", JSON_TYPE_INT, &x, JSON_TYPE_INT);
    SetProperty("y", JSON_TYPE_INT, &y, JSON_TYPE_INT);
    SetProperty("Width", JSON_TYPE_INT, &Width, JSON_TYPE_INT);
    SetProperty("Height", JSON_TYPE_INT, &Height, JSON_TYPE_INT);
    SetProperty("MosaicType", JSON_TYPE_INT, &MosaicType, JSON_TYPE_INT);
    SetProperty("ListenPort", JSON_TYPE_INT, &ListenPort, JSON_TYPE_INT);
    SetProperty("IsSSL", JSON_TYPE_INT, &IsSSL, JSON_TYPE_INT);
}
