import { useState } from 'react';
import { PageHeader } from '../../ui/PageHeader';
import { DirectoryImport } from './DirectoryImport';
import { PasteImport } from './PasteImport';

const tabs = [
  { id: 'directory', label: 'From a directory', view: DirectoryImport },
  { id: 'paste', label: 'Paste a zone', view: PasteImport },
] as const;

export function ImportPage() {
  const [current, setCurrent] = useState<(typeof tabs)[number]['id']>('directory');
  const View = tabs.find((tab) => tab.id === current)!.view;
  return (
    <section>
      <PageHeader
        title="Import"
        summary="Take over existing BIND zone files. Each file is checked by named-checkzone and stored exactly as it is."
      />
      <div className="tabs" role="tablist" aria-label="Import">
        {tabs.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            id={`import-tab-${tab.id}`}
            aria-selected={tab.id === current}
            aria-controls="import-tab-panel"
            className="tab"
            onClick={() => setCurrent(tab.id)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" id="import-tab-panel" aria-labelledby={`import-tab-${current}`} className="tab-panel">
        <View />
      </div>
    </section>
  );
}
