#pragma once
// What a `ProjectController` handle holds: the project controller of the program, with its
// document, undo and redo stacks, clipboard and services.
//
// Threads: one thread at a time (the GUI thread) uses a handle; the flat layer adds no
// locks. The update check's network worker belongs to the controller and ends by itself
// when the handle is freed.

#include "controllers/project_controller.h"

struct ProjectController {
  drune::ProjectController inner;
};
