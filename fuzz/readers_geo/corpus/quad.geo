PGEOMETRY V5
NPoints 4 NPrims 2
NPointGroups 1 NPrimGroups 1
NPointAttrib 2 NVertexAttrib 1 NPrimAttrib 0 NAttrib 0
PointAttrib
N 3 vector 0 0 0
Alpha 1 float 1
0 0 0 1 (0 0 1 0.5)
1 0 0 1 (0 0 1 0.5)
1 1 0 1 (0 0 1 0.5)
0 1 0 1 (0 0 1 0.5)
VertexAttrib
Cd 3 float 1 1 1
Run 2 Poly
 4 < 0 (1 0 0) 1 (0 1 0) 2 (0 0 1) 3 (1 1 1)
 3 : 0 (0.5 0 0) 2 (0 0.5 0) 3 (0 0 0.5)
pts unordered
4 1010
a unordered
2 01
