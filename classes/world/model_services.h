#pragma once

// The model cache's part of the resource lists' loaders and of the entity
// services: finding and loading models by entry, the flush, and the model
// table's level counts, load states and shaders. Other members of both are
// left as they are. Main thread.
void InstallModelServices();
// Takes the same members out again.
void RemoveModelServices();
