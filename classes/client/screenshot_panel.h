#pragma once

// The screenshot settings panel that the console command "screenshot" opens
// without words: a check button for each screenshot option (its global name
// "ScreenShot::" + option, so that "ui check" lines set it) and buttons that
// take a shot or a debug series and open the render panels.
const char* GetScreenshotPanelLayout();
