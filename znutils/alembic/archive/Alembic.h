#pragma once
// Everything of the archive reader in one include.

#include "znutils/alembic/archive/IArchive.h"
#include "znutils/alembic/archive/ICompoundProperty.h"
#include "znutils/alembic/archive/ICurves.h"
#include "znutils/alembic/archive/IFaceSet.h"
#include "znutils/alembic/archive/IGeomParam.h"
#include "znutils/alembic/archive/IObject.h"
#include "znutils/alembic/archive/IPoints.h"
#include "znutils/alembic/archive/IPolyMesh.h"
#include "znutils/alembic/archive/ISampleSelector.h"
#include "znutils/alembic/archive/ISubD.h"
#include "znutils/alembic/archive/IXform.h"
#include "znutils/alembic/archive/TypedProperties.h"
