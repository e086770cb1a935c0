/*
 * Declares the script-callable particle functions, all with one signature so that a function table
 * can hold them. Creation, deletion and flag calls come first, then drawing, data export, group
 * building and group queries, and finally the getters and setters of the particle settings. A
 * group is built in order: begin, a shape, points for a polygon, then end.
 */
#pragma once
// The particle built-ins' bodies (rows 55-98 of the physics table). Without a world each reports
// its own message, and those with a result give -1.
#include "Files/Code/Function.h"

// Bodies read fixed positions in args without consulting argc, so a row's argument count has to
// cover the highest one used; group begin, for example, reads positions 0 to 11.
#define PARTICLE_ROW(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)
PARTICLE_ROW(F_PhysicsParticleCreate);
PARTICLE_ROW(F_PhysicsParticleDelete);
PARTICLE_ROW(F_PhysicsParticleDeleteCircle);
PARTICLE_ROW(F_PhysicsParticleDeleteBox);
PARTICLE_ROW(F_PhysicsParticleDeletePoly);
PARTICLE_ROW(F_PhysicsParticleSetFlags);
PARTICLE_ROW(F_PhysicsParticleSetCategoryFlags);
PARTICLE_ROW(F_PhysicsParticleDraw);
PARTICLE_ROW(F_PhysicsParticleDrawExt);
PARTICLE_ROW(F_PhysicsParticleCount);
PARTICLE_ROW(F_PhysicsParticleGetData);
PARTICLE_ROW(F_PhysicsParticleGetDataParticle);
PARTICLE_ROW(F_PhysicsParticleGroupBegin);
PARTICLE_ROW(F_PhysicsParticleGroupCircle);
PARTICLE_ROW(F_PhysicsParticleGroupBox);
PARTICLE_ROW(F_PhysicsParticleGroupPolygon);
PARTICLE_ROW(F_PhysicsParticleGroupAddPoint);
PARTICLE_ROW(F_PhysicsParticleGroupEnd);
PARTICLE_ROW(F_PhysicsParticleGroupJoin);
PARTICLE_ROW(F_PhysicsParticleGroupDelete);
PARTICLE_ROW(F_PhysicsParticleGroupCount);
PARTICLE_ROW(F_PhysicsParticleGroupGetData);
PARTICLE_ROW(F_PhysicsParticleGroupMass);
PARTICLE_ROW(F_PhysicsParticleGroupInertia);
PARTICLE_ROW(F_PhysicsParticleGroupCentreX);
PARTICLE_ROW(F_PhysicsParticleGroupCentreY);
PARTICLE_ROW(F_PhysicsParticleGroupVelX);
PARTICLE_ROW(F_PhysicsParticleGroupVelY);
PARTICLE_ROW(F_PhysicsParticleGroupAngVel);
PARTICLE_ROW(F_PhysicsParticleGroupX);
PARTICLE_ROW(F_PhysicsParticleGroupY);
PARTICLE_ROW(F_PhysicsParticleGroupAngle);
PARTICLE_ROW(F_PhysicsParticleSetGroupFlags);
PARTICLE_ROW(F_PhysicsParticleGetGroupFlags);
PARTICLE_ROW(F_PhysicsParticleGetMaxCount);
PARTICLE_ROW(F_PhysicsParticleGetRadius);
PARTICLE_ROW(F_PhysicsParticleGetDensity);
PARTICLE_ROW(F_PhysicsParticleGetDamping);
PARTICLE_ROW(F_PhysicsParticleGetGravityScale);
// The setters write no result, and a refused value leaves the old setting in place.
PARTICLE_ROW(F_PhysicsParticleSetMaxCount);
PARTICLE_ROW(F_PhysicsParticleSetRadius);
PARTICLE_ROW(F_PhysicsParticleSetDensity);
PARTICLE_ROW(F_PhysicsParticleSetDamping);
PARTICLE_ROW(F_PhysicsParticleSetGravityScale);
#undef PARTICLE_ROW
