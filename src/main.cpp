#include "app/AppIdentity.h"
#include "BuildInfo.h"

#include <cstdio>

int main() {
    std::printf("%s %s (build %s)\n", quillvoce::AppIdentity::name, quillvoce::BuildInfo::version,
                quillvoce::BuildInfo::buildNumber);
    std::printf("The desktop app is not assembled yet: only the core rules and their tests exist so far.\n");
    return 0;
}
