#pragma once

// Connects the scene back-end to the parts below the render layer that call
// it through seams: the entities' occlusion update and queuing, and the
// terrain probe's view matrix. The client's start installs it with the model
// services; tests install it themselves.
void InstallSceneServices();
void RemoveSceneServices();
