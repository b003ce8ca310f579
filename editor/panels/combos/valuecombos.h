// Drop lists that each pick one number from a fixed vocabulary: a texture
// blend operation, the source of a texture's coordinates, a transparency
// type, an alpha blend factor, a material category, a texture format and a
// mip level count. The owning page fills one once (or on every refresh
// where the list depends on the selection), shows a stored value with
// set_cur_value and reads the user's choice with get_cur_value.
//
// After every fill no entry is selected (get_cur_value gives -1).
#pragma once

#include <string>
#include <vector>

#include "outside/lfui/iconcombo.h"

class IMesh;

// Texture operations of a blend layer.
class CBlendOpCombo : public CIntCombo {
 public:
  using CIntCombo::CIntCombo;
  ~CBlendOpCombo() override;
  // Appends the offered operations to what the list holds (called once).
  void FillBlendOpCombo();
};

// Where a texture takes its coordinates from: a map channel of the mesh or
// a generated reflection.
class CMapChannelCombo : public CIntCombo {
 public:
  using CIntCombo::CIntCombo;
  ~CMapChannelCombo() override;
  // The values a texture of the material slot (WHICH_TEX_OF_MATERIAL) may
  // use on the mesh; a null mesh has no map channels.
  void FillReflectionCombo(IMesh* mesh, int slot);
};

class CTranspTypeCombo : public CIntCombo {
 public:
  using CIntCombo::CIntCombo;
  ~CTranspTypeCombo() override;
  void FillTranspTypeCombo();
};

// Source or destination factor of alpha blending.
class CSrcDstBlendCombo : public CIntCombo {
 public:
  using CIntCombo::CIntCombo;
  ~CSrcDstBlendCombo() override;
  void FillSrcDstBlendCombo();
};

// Material categories with their icons; the owner sets the icon size first.
class CMtlCategoryCombo : public CIntCombo {
 public:
  using CIntCombo::CIntCombo;
  ~CMtlCategoryCombo() override;
  void FillMtlCategoryCombo();
};

// Texture formats offered for a texture type (TEX_TYPE 0 ordinary, 1 with
// alpha, 2 bump; 99 every one of them once; any other type nothing).
class CFmtCombo : public CIntCombo {
 public:
  using CIntCombo::CIntCombo;
  ~CFmtCombo() override;
  void FillFmtCombo(int tex_type);
};

// Mip level counts 1 to 12, after "All" (0) when offer_all is non-zero.
class CMipmapCombo : public CIntCombo {
 public:
  using CIntCombo::CIntCombo;
  ~CMipmapCombo() override;
  void FillMipmapCombo(int offer_all);
};

// Names of the values.
std::string GetBlendOpName(int op);
std::string GetMapChannelName(int value);
std::string GetTranspTypeName(int type);
std::string GetBlendFactorName(int factor);
// Appends the map channels of the mesh that hold coordinates, ascending;
// none when the mesh is null or has no valid source data.
void AddMeshMapChannels(const IMesh* mesh, std::vector<int>& values);
