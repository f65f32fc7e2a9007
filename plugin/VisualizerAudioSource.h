// The audio tap's interface lives with the toolkit's visualizers; the plug-in layer reaches it from here.
#pragma once

#include "qz/audio/analysis/VisualizerAudioSource.h"
