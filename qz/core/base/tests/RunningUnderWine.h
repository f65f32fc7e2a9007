// Whether the test executable runs under wine, whose directory-change notifications do not follow a
// watched subtree below its first level of directories (wine 8): tests of deep subtree reports skip there.
#pragma once

bool runningUnderWine();
