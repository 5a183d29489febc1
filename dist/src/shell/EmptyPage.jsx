// A page that is not built yet: its title only, no data.

export function EmptyPage({ page }) {
  return (
    <div class="page animate-fadeUp">
      <h1 class="page-title">
        <span class="page-title-glyph">{page.glyph}</span>
        {page.label}
      </h1>
    </div>
  );
}
