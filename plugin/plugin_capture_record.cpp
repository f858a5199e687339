/*
 * Defines g_captureApi before the record that keeps it through its address.
 */
#include "plugin/plugin_capture_record.h"

SonvikCaptureAPI* g_captureApi = nullptr;
PluginCaptureRecord g_captureRecord(kEngineHoldingBoundMs, &g_captureApi);
