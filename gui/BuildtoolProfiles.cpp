// The profile tree and the criteria panel.
#include "Buildtool.h"

#include <cstdio>

void Buildtool::buildProfileTree() {
    std::printf("Buildtool::buildProfileTree()\n");
    ui.profileTree->clear();
    ui.profileTree->setHeaderLabel(tr("Devices"));
    std::printf("END Buildtool::buildProfileTree()\n");
}

void Buildtool::deleteCriterionClicked(bool checked) {
    (void)checked;
    notAvailableYet("Deleting a criterion");
}

void Buildtool::addCriterionClicked(bool checked) {
    (void)checked;
    notAvailableYet("Adding a criterion");
}

void Buildtool::profileMenuRequested(QPoint pos) {
    (void)pos;
    std::printf("Profile menu requested!!\n");
}

void Buildtool::viewProfile() { notAvailableYet("View profile"); }

void Buildtool::useAsTarget() { notAvailableYet("Use as target"); }
