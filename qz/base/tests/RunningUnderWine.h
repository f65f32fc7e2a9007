// Whether the test executable runs under wine, whose ReadDirectoryChangesW with bWatchSubtree (wine 8)
// reports nothing inside subdirectories that existed when the read was issued: the steps of the subtree
// tests that need that skip there.
#pragma once

bool runningUnderWine();
