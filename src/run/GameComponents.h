// The game's components, registered by type name for scene and template files.
#pragma once

void RegisterGameComponents();  // idempotent
