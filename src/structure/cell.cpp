// Placeholder bodies, replaced as each subsystem is built.
#include "structure/Structure.h"

// No member here changes the cell, its grid or the structure; the queries return value-initialised
// results, so indices are 0, the printed cell is an empty string and the bool members report
// false.
void Cell::makecell() {}
void Cell::makestar() {}
void Cell::makegrid() {}
Vector Cell::fractocart(const Vector&) const { return {}; }
Vector Cell::carttofrac(const Vector&) const { return {}; }
Vector Cell::wrapcartpos(const Vector&) const { return {}; }
Vector Cell::wrapcartdel(const Vector&) const { return {}; }
int Cell::fracNx(double) const { return {}; }
int Cell::fracNy(double) const { return {}; }
int Cell::fracNz(double) const { return {}; }
// With 0 for every triple, forneighbourboxes visits cell.grid[0] on each step of its walk, or
// nothing when the grid is empty.
int Cell::Ngrid(int, int, int) const { return {}; }
void Cell::remove(int, int, int, int) {}
void Cell::replace(int, int, int, int) {}
std::string Cell::printcell() const { return {}; }
bool Structure::initialise(double) { return {}; }
void Structure::newcell(const std::vector<double>&) {}
bool Structure::fillgrid() { return {}; }
void Structure::gridremove(int) {}
void Structure::gridreplace(int) {}
