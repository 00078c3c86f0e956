#pragma once

class ClientOptions;

// The client's side of the render layer's client-state record: what the
// render layer reads of the options in effect and of the marker files.

// Called once the options are loaded, and again by whatever changes one of
// the values the record carries.
void PublishRenderClientSettings(const ClientOptions& options);
// The client is gone: the render layer's helpers return to their behaviour
// from before the client.
void WithdrawRenderClientSettings();
