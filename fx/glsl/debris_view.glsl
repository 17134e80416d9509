// debris_view.glsl: how the debris programs see a piece, put before the text of the state, pieces, tiles and
// render programs (and the render programs' vertex shader), after the constants the C++ side shares with them:
//   kPieces                                 pieces simulated (DebrisSystem::kPieces)
//   kTilePixels                             the side of a tile of the lists, pixels (kDebrisTilePixels)
//   kTilePiecesOnly, kTilePiecesAndFloor,   the kinds of tile a render program can be drawn over
//   kTileFloorOnly                          (DebrisTileKind): bits of the render draws' "tileKinds"
// Positions are in frame heights, y up; a piece's depth z is towards the camera.

const float DCAM = 2.0;  // camera distance, frame heights

// The floor: a line near the bottom of the frame that pieces land on and cast contact shadows onto.
const float kFloorY = 0.03;         // the floor line, frame heights above the bottom
const float kFloorBand = 0.08;      // floor shadows fall on the bottom 8 % of the frame only
const float kShadowHeight = 0.2;    // a piece higher than this above the floor casts no shadow
const float kShadowFalloff = 12.0;  // how fast a shadow fades with the piece's height above the floor

// Perspective of a piece at depth z: nearer is bigger.
float fxDebrisPersp(float z) { return DCAM / max(DCAM + z, 0.35); }

// Where a piece at pos (uv of the frame) is drawn: scaled by its perspective about the frame centre C.
vec2 fxDebrisCentre(vec2 pos, float aspect, vec2 C, float persp) { return C + (vec2(pos.x * aspect, pos.y) - C) * persp; }

// How far from its projected centre a piece can touch a pixel: its projected size sz0 stretched along a speed
// spd (frame heights / s), grown over its life, its flutter and the travel of this frame's step dt.
float fxDebrisReach(float sz0, float spd, float stretch, float expand, float flutA, float dt)
{
    return sz0 * (1.0 + stretch * spd * 8.0) * (1.0 + expand) * 1.7 + flutA * 0.2 + spd * dt * 1.5;
}
