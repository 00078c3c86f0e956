#pragma once

// The particle layer's part of the render layer's start, of the resource
// lists' loaders and flushes and of the scene back-end's hooks: reading the
// particle scripts and building the shared buffers in r_Init, registering
// the effects list's scripts, freeing every system on a reload, and drawing
// the systems of particle entities. Other members of each are left as they
// are. Main thread.
void InstallParticleServices();
// Takes the same members out again.
void RemoveParticleServices();

// The end of the render layer: every system, every script and the shared
// buffers go.
void ReleaseParticleResources();
